/*
 * Tests the Linux helpers that read kernel files, list folders, parse numbers and own file
 * descriptors. Reads go into a KernelFileBuffer by path, relative to an open folder, or through a
 * KeptKernelFile that is read repeatedly. One buffer serves many reads, so the tests take what
 * they need from one result before they read into it again. The KernelFileKind given to a read
 * must not alter which text arrives. Some tests use the live /proc, others build their files in a
 * temporary folder.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "Tests/Support/TestPaths.h"
#include "Vexa/Platform/Linux/FileDescriptor.h"
#include "Vexa/Platform/Linux/FolderListing.h"
#include "Vexa/Platform/Linux/KernelFile.h"
#include "Vexa/Platform/Linux/RootFolder.h"

namespace vexa {
namespace {

using kernel_text::parseNumber;

TEST(KernelFile, ReadsWholeFilesOfAnySizeIntoOneBuffer) {
    testing::TempDir dir;
    // 10,000 bytes span more than two pages of 4096, and the different last byte marks the true
    // end of the text.
    std::string big(10'000, 'x');
    big.back() = 'y';
    { std::ofstream(dir.path() / "big") << big; }
    { std::ofstream(dir.path() / "small") << "42\n"; }
    { std::ofstream(dir.path() / "empty"); }

    KernelFileBuffer reader;
    EXPECT_EQ(reader.read((dir.path() / "big").string()), big);
    EXPECT_EQ(reader.read((dir.path() / "big").string(), KernelFileKind::shortLines), big);
    // The buffer has just held 10,000 bytes, so this also shows that a shorter file comes back
    // without remains of the longer one.
    EXPECT_EQ(reader.read((dir.path() / "small").string()), "42\n");
    // An empty file is a successful read of no text, unlike the missing file below, which gives no
    // value.
    EXPECT_EQ(reader.read((dir.path() / "empty").string()), "");
    EXPECT_FALSE(reader.read((dir.path() / "missing").string()));
    EXPECT_FALSE(reader.read(dir.path().string()));  // a folder cannot be read

    // The same through a descriptor of the folder.
    FileDescriptor folder = FileDescriptor::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_TRUE(folder.valid());
    EXPECT_EQ(reader.readAt(folder.get(), "big"), big);
    EXPECT_EQ(reader.readAt(folder.get(), "small", KernelFileKind::generatedWhole), "42\n");
    EXPECT_FALSE(reader.readAt(folder.get(), "missing"));
}

TEST(KernelFile, AKeptFileIsReadAfreshFromItsStartEveryTime) {
    testing::TempDir dir;
    const auto path = dir.path() / "value";
    KernelFileBuffer buffer;
    KeptKernelFile file(path.string());
    // Missing at first, found once it exists.
    EXPECT_FALSE(file.read(buffer));
    { std::ofstream(path) << "first line\n"; }
    EXPECT_EQ(file.read(buffer), "first line\n");
    // Rewritten in place, as the kernel's files are: the open descriptor sees the new text whole.
    { std::ofstream(path) << "2\n"; }
    // The ofstream truncates and rewrites the same file, so a descriptor opened earlier still
    // refers to it. The new text is shorter than the old one and must not be followed by the rest
    // of "first line".
    EXPECT_EQ(file.read(buffer, KernelFileKind::generatedWhole), "2\n");
    // Nothing was written in between, so a read that went on from where the last one stopped would
    // find only the end of the file.
    EXPECT_EQ(file.read(buffer), "2\n");

    KeptKernelFile folder(dir.path().string());
    EXPECT_FALSE(folder.read(buffer));
}

TEST(KernelFile, AKeptProcFileHoldsTheKernelsCurrentText) {
    // The bytes this process has read so far: the first read itself counts in the second.
    auto charactersRead = [](std::string_view text) {
        std::string_view line;
        // Each call takes one line off the front of text. That is a view passed by value, so the
        // caller's own view does not move.
        while (kernel_text::nextLine(text, line)) {
            // "rchar: " is 7 characters long, so substr(7) starts right at the digits, as it must
            // because parseNumber() refuses a leading blank.
            if (line.starts_with("rchar: ")) return kernel_text::parseNumber<std::uint64_t>(line.substr(7));
        }
        return std::optional<std::uint64_t>();
    };
    KernelFileBuffer buffer;
    KeptKernelFile io("/proc/self/io");
    auto first = io.read(buffer);
    if (!first) GTEST_SKIP() << "no /proc/self/io here";
    auto before = charactersRead(*first);
    auto after = charactersRead(io.read(buffer).value_or(""));
    ASSERT_TRUE(before && after);
    // The comparison is strict because a text kept from the first read would give equal numbers.
    EXPECT_GT(*after, *before);
}

// A record file of short lines far longer than a page comes whole, its pieces included, and one
// shorter than a page whole in one read.
TEST(KernelFile, FilesOfShortLinesAreReadToTheirEnd) {
    // Lines are counted instead of comparing the text, since the traffic counters in /proc/net/dev
    // can change between two reads.
    auto lines = [](std::string_view text) { return std::count(text.begin(), text.end(), '\n'); };
    KernelFileBuffer reader;
    auto symbols = reader.read("/proc/kallsyms");
    // 65,536 bytes are sixteen pages of 4096. A shorter or unreadable file would not show that a
    // long one arrives in pieces and whole.
    if (!symbols || symbols->size() < 65'536) GTEST_SKIP() << "no long /proc/kallsyms here";
    const auto records = lines(*symbols);
    EXPECT_EQ(lines(reader.read("/proc/kallsyms", KernelFileKind::shortLines).value_or("")), records);

    KeptKernelFile dev("/proc/net/dev");
    auto whole = dev.read(reader);
    ASSERT_TRUE(whole);
    const auto interfaces = lines(*whole);
    EXPECT_EQ(lines(dev.read(reader, KernelFileKind::shortLines).value_or("")), interfaces);
}

TEST(KernelFile, WholeFieldNumbers) {
    struct Case {
        std::string_view text;
        std::optional<std::int64_t> signed64;
        std::optional<std::uint64_t> unsigned64;
    };
    // The whole field has to be the number, without blanks, plus sign, prefix or unit. A value
    // that does not fit the type is refused, not clamped: 18446744073709551615 is 2^64 - 1, so it
    // has an unsigned reading but no signed one, and a negative number has no unsigned one.
    for (const Case& c : std::vector<Case>{
             {"57", 57, 57},
             {"0", 0, 0},
             {"-1500000", -1500000, std::nullopt},
             {"18446744073709551615", std::nullopt, 18446744073709551615u},
             {"99999999999999999999", std::nullopt, std::nullopt},
             {"", std::nullopt, std::nullopt},
             {"57\n", std::nullopt, std::nullopt},  // trailing junk, a line end included
             {" 57", std::nullopt, std::nullopt},
             {"12 kB", std::nullopt, std::nullopt},
             {"+3", std::nullopt, std::nullopt},
             {"-", std::nullopt, std::nullopt},
             {"0x10", std::nullopt, std::nullopt},
         }) {
        EXPECT_EQ(parseNumber<std::int64_t>(c.text), c.signed64) << c.text;
        EXPECT_EQ(parseNumber<std::uint64_t>(c.text), c.unsigned64) << c.text;
    }
    // Hexadecimal digits count in either case: 1fF is 256 + 15 * 16 + 15 = 511. The 0x prefix is
    // refused even in base 16.
    EXPECT_EQ(parseNumber<std::uint64_t>("1fF", 16), 0x1ffu);
    EXPECT_FALSE(parseNumber<std::uint64_t>("0x1f", 16));
    // 2^31 - 1 is the largest 32-bit value; one more is refused and does not wrap round to a
    // negative number.
    EXPECT_EQ(parseNumber<std::int32_t>("2147483647"), 2147483647);
    EXPECT_FALSE(parseNumber<std::int32_t>("2147483648"));
    EXPECT_EQ(parseNumber<double>("12.50"), 12.5);
    EXPECT_EQ(parseNumber<double>("-0.25"), -0.25);
    EXPECT_FALSE(parseNumber<double>("12,50"));  // the decimal point, whatever the locale
    EXPECT_FALSE(parseNumber<double>("1.5%"));
    EXPECT_FALSE(parseNumber<double>(""));
}

// The root is a prefix for absolute paths. Its trailing slashes are cut, so joining never doubles
// them and "/" acts like no prefix at all, while a slash at the end of the path itself is kept.
TEST(KernelFile, RootFolders) {
    EXPECT_EQ(RootFolder().path("/proc/stat"), "/proc/stat");
    EXPECT_EQ(RootFolder("/").path("/proc/stat"), "/proc/stat");
    EXPECT_EQ(RootFolder(std::string("/tmp/fixture/")).path("/proc/stat"), "/tmp/fixture/proc/stat");
    EXPECT_EQ(RootFolder(std::filesystem::path("/tmp/fixture")).path("/sys/"), "/tmp/fixture/sys/");
    EXPECT_EQ(RootFolder("/tmp/fixture//").prefix(), "/tmp/fixture");
}

TEST(KernelFile, FolderListingsLeaveOutTheDotEntries) {
    testing::TempDir dir;
    { std::ofstream(dir.path() / "a"); }
    { std::ofstream(dir.path() / ".hidden"); }
    std::filesystem::create_directory(dir.path() / "folder");

    FolderListing listing(dir.path().string());
    ASSERT_TRUE(listing.valid());
    std::vector<std::string> names;
    while (auto name = listing.next()) names.emplace_back(*name);
    // A folder yields its names in no particular order, so they are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "a", "folder"}));
    EXPECT_FALSE(listing.next());

    // A listing of an open folder, kept and started again, shows what the folder holds now.
    FolderListing kept(FileDescriptor::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_TRUE(kept.valid());
    // Runs the listing to its end, so that the names read after rewind() can only come from a
    // fresh start.
    while (kept.next()) {
    }
    std::filesystem::remove(dir.path() / "a");
    { std::ofstream(dir.path() / "b"); }
    kept.rewind();
    names.clear();
    while (auto name = kept.next()) names.emplace_back(*name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "b", "folder"}));
    EXPECT_FALSE(FolderListing(FileDescriptor()).valid());

    FolderListing missing((dir.path() / "missing").string());
    EXPECT_FALSE(missing.valid());
    // next() may be called on a listing that failed to open; it simply has no names to give.
    EXPECT_FALSE(missing.next());
}

TEST(KernelFile, FileDescriptorsAreClosedOnceByTheirLastOwner) {
    FileDescriptor first = FileDescriptor::open("/dev/null", O_RDONLY);
    ASSERT_TRUE(first.valid());
    int fd = first.get();
    // The caller asked only for O_RDONLY, so the wrapper itself adds close-on-exec, which keeps
    // the descriptor out of programs started later.
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
    {
        FileDescriptor second = std::move(first);
        // Moving empties the source. If it kept the number, its destructor would close the
        // descriptor a second time, when that number might already belong to another file.
        EXPECT_FALSE(first.valid());
        EXPECT_EQ(second.get(), fd);
        FileDescriptor third;
        third = std::move(second);
        // fcntl() serves as a probe here, as it gives -1 for a number that is not open. Two moves
        // have to leave the descriptor open.
        EXPECT_NE(::fcntl(fd, F_GETFD), -1);
    }
    // The last owner went out of scope with the block and closed it. The check relies on nothing
    // else opening a file in between, since the kernel hands out free numbers again.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
    EXPECT_FALSE(FileDescriptor::open("/no/such/file", O_RDONLY).valid());
}

}  // namespace
}  // namespace vexa
