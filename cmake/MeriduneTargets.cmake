# One library target per subsystem folder. Sources are picked up by glob so that adding a file
# needs no edit here; the dependency list of each target is what keeps the graph honest.
#
# meridune_library(NAME folder [RECURSE] [EXCLUDE subfolder...] [MATCH regex] [SKIP regex]
#                  [DEPS target...] [QT])
# MATCH keeps only sources whose file name matches; SKIP drops those whose file name matches.
function(meridune_library name folder)
  cmake_parse_arguments(ARG "RECURSE;QT" "MATCH;SKIP" "EXCLUDE;DEPS" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${folder}/*.cpp")
  else()
    file(GLOB sources CONFIGURE_DEPENDS "${folder}/*.cpp")
  endif()
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${folder}/${excluded}/")
  endforeach()
  if(ARG_MATCH)
    list(FILTER sources INCLUDE REGEX "/${ARG_MATCH}[^/]*$")
  endif()
  if(ARG_SKIP)
    list(FILTER sources EXCLUDE REGEX "/${ARG_SKIP}[^/]*$")
  endif()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    if(ARG_QT)
      set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# meridune_test(NAME folder [DEPS target...] [QT] [DBUS])
# One test program per folder of Tests/; each GoogleTest case becomes a ctest test.
function(meridune_test name folder)
  cmake_parse_arguments(ARG "QT;DBUS" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${folder}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} meridune_test_support GTest::gtest GTest::gmock)
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE meridune_qt_test_main)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  # Where fixtures are read and artefacts for a person are left; compiled in, so a test program
  # finds them however it is started.
  target_compile_definitions(${name} PRIVATE
    MERIDUNE_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/Tests/Fixtures"
    MERIDUNE_TEST_OUTPUT_DIR="${PROJECT_BINARY_DIR}/test-output")
  if(ARG_DBUS)
    # Tests that need a session bus get one of their own.
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR dbus-run-session --)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${name}.")
endfunction()
