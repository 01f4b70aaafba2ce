#include <gtest/gtest.h>

#include <fstream>

#include "Tests/Support/TestPaths.h"
#include "Vexa/Platform/Linux/KernelFile.h"

namespace vexa {
namespace {

TEST(KernelFile, ReadsWholeFilesOfAnySizeIntoOneBuffer) {
    testing::TempDir dir;
    std::string big(10'000, 'x');
    big.back() = 'y';
    { std::ofstream(dir.path() / "big") << big; }
    { std::ofstream(dir.path() / "small") << "42\n"; }
    { std::ofstream(dir.path() / "empty"); }

    KernelFileBuffer reader;
    EXPECT_EQ(reader.read((dir.path() / "big").string()), big);
    EXPECT_EQ(reader.read((dir.path() / "small").string()), "42\n");
    EXPECT_EQ(reader.read((dir.path() / "empty").string()), "");
    EXPECT_FALSE(reader.read((dir.path() / "missing").string()));
    EXPECT_FALSE(reader.read(dir.path().string()));  // a folder cannot be read
}

TEST(KernelFile, Integers) {
    struct Case {
        std::string_view text;
        std::optional<std::int64_t> value;
    };
    for (const Case& c : std::vector<Case>{{"57\n", 57},
                                           {"-1500000\n", -1500000},
                                           {"+3", 3},
                                           {"", std::nullopt},
                                           {"\n", std::nullopt},
                                           {"12 kB", std::nullopt},
                                           {"99999999999999999999", std::nullopt},
                                           {"0x10", std::nullopt}})
        EXPECT_EQ(parseInteger(c.text), c.value) << c.text;
}

TEST(KernelFile, RootPrefixes) {
    EXPECT_EQ(rootPrefix("/"), "");
    EXPECT_EQ(rootPrefix("/tmp/fixture/"), "/tmp/fixture");
    EXPECT_EQ(rootPrefix("/tmp/fixture"), "/tmp/fixture");
}

}  // namespace
}  // namespace vexa
