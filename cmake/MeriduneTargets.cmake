# One library target per subsystem folder (two where a folder holds both models and views). Each
# target lists its sources, so what a target holds is read here and not guessed from file names;
# the dependency list of each target is what keeps the graph honest.

# meridune_library(NAME [QT] SOURCES file... [DEPS target...])
# Paths are relative to the calling CMakeLists.txt. A target with no sources yet is an interface
# library, so that others can already depend on it.
function(meridune_library name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;DEPS" ${ARGN})
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    if(ARG_QT)
      set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
    endif()
    meridune_mark_listed(${ARG_SOURCES})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# meridune_mark_listed(file...)
# Records sources as listed by a target (paths relative to the calling CMakeLists.txt), for
# targets made without meridune_library or meridune_test.
function(meridune_mark_listed)
  foreach(source IN LISTS ARGN)
    get_filename_component(source "${source}" ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY MERIDUNE_LISTED_SOURCES "${source}")
  endforeach()
endfunction()

# meridune_check_listed(folder)
# A source file that no target lists would silently not be built; fail the configuration instead.
function(meridune_check_listed folder)
  file(GLOB_RECURSE present CONFIGURE_DEPENDS "${folder}/*.cpp")
  get_property(listed GLOBAL PROPERTY MERIDUNE_LISTED_SOURCES)
  foreach(source IN LISTS present)
    if(NOT source IN_LIST listed)
      message(SEND_ERROR "${source} is in no target: add it to a SOURCES list.")
    endif()
  endforeach()
endfunction()

# meridune_test(NAME [QT] [DBUS [BUS_CONFIG file]] SOURCES file... [DEPS target...])
# One test program per folder of Tests/; each GoogleTest case becomes a ctest test.
function(meridune_test name)
  cmake_parse_arguments(ARG "QT;DBUS" "BUS_CONFIG" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  meridune_mark_listed(${ARG_SOURCES})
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
    # Tests that need a session bus get one of their own, set up like a session's unless a
    # configuration of their own is given.
    if(ARG_BUS_CONFIG)
      set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR
        dbus-run-session --config-file=${CMAKE_CURRENT_SOURCE_DIR}/${ARG_BUS_CONFIG} --)
    else()
      set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR dbus-run-session --)
    endif()
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${name}.")
endfunction()

# meridune_check_model(target... FORBID target...)
# Model targets must not reach a backend, not even through another target: fail the
# configuration when one of them links, directly or transitively, a forbidden target.
function(meridune_check_model)
  cmake_parse_arguments(ARG "" "" "FORBID" ${ARGN})
  foreach(model IN LISTS ARG_UNPARSED_ARGUMENTS)
    set(pending ${model})
    set(seen "")
    while(pending)
      list(POP_FRONT pending current)
      if(current IN_LIST seen OR NOT TARGET ${current})
        continue()
      endif()
      list(APPEND seen ${current})
      get_target_property(type ${current} TYPE)
      if(type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(deps ${current} INTERFACE_LINK_LIBRARIES)
      else()
        get_target_property(deps ${current} LINK_LIBRARIES)
      endif()
      foreach(dep IN LISTS deps)
        if(dep IN_LIST ARG_FORBID OR dep MATCHES "^Qt6::")
          message(SEND_ERROR "Model target ${model} reaches ${dep} through ${current}.")
        endif()
        list(APPEND pending ${dep})
      endforeach()
    endwhile()
  endforeach()
endfunction()
