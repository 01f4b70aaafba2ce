#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <limits>
#include <thread>

#include "LinkErrorMatch.h"
#include "OstrelLink/AtomicFileWriter.h"
#include "OstrelLink/Documents.h"
#include "TempFolder.h"

using namespace ostrellink;
using namespace ostrellink::testing;
namespace fs = std::filesystem;

namespace {

VexaLiveDocument documentWithText(const std::string& text) {
    return VexaLiveDocument{1, 1740832496.5, {{"mbi-a", LiveValue{.text = text, .extraNumbers = {}}}}};
}

std::string encoded(const VexaLiveDocument& document) { return LinkJSON::encoder().encode(document); }

// Lowers the file-size limit for its lifetime so that writing a file fails with EFBIG part-way,
// the way a full disk would; running as root does not get around it.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

}  // namespace

TEST(AtomicFileWriter, CreatesTheFolderChainAndWritesCompactJSON) {
    TempFolder temp;
    const fs::path destination = temp.path() / "OstrelLink" / "v1" / "vexa" / "live.json";
    const auto document = documentWithText("12%");
    AtomicFileWriter::write(document, destination);
    EXPECT_EQ(contents(destination), encoded(document));
    EXPECT_EQ(names(destination.parent_path()), std::vector<std::string>{"live.json"});
}

TEST(AtomicFileWriter, ReplacingLeavesNoTemporaryFileAndAnOpenReaderKeepsTheOldContent) {
    TempFolder temp;
    const fs::path destination = temp.path() / "live.json";
    const auto old = documentWithText("old");
    AtomicFileWriter::write(old, destination);

    std::ifstream reader(destination, std::ios::binary);
    ASSERT_TRUE(reader);
    const auto replacement = documentWithText(std::string(100000, 'n'));
    AtomicFileWriter::write(replacement, destination);

    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), encoded(old));
    EXPECT_EQ(contents(destination), encoded(replacement));
    EXPECT_EQ(names(temp.path()), std::vector<std::string>{"live.json"});
}

TEST(AtomicFileWriter, AnUnencodableValueTouchesNothing) {
    TempFolder temp;
    const fs::path existing = temp.path() / "live.json";
    put(existing, "previous");
    const auto bad = VexaLiveDocument{1, std::numeric_limits<double>::infinity(), {}};

    for (const fs::path& destination : {existing, temp.path() / "new" / "live.json"}) {
        const auto error = thrownBy([&] { AtomicFileWriter::write(bad, destination); });
        EXPECT_EQ(error.domain(), LinkError::encodingDomain);
    }
    EXPECT_EQ(contents(existing), "previous");
    EXPECT_EQ(names(temp.path()), std::vector<std::string>{"live.json"});  // no folder "new" either
}

TEST(AtomicFileWriter, AFailedWriteLeavesTheDestinationAsItWasAndNoTemporaryFile) {
    TempFolder temp;
    const auto document = documentWithText(std::string(4096, 'x'));

    // The folder cannot be made: a regular file stands where it would go.
    put(temp.path() / "blocker", "a file, not a folder");
    const auto folderError =
        thrownBy([&] { AtomicFileWriter::write(document, temp.path() / "blocker" / "vexa" / "live.json"); });
    EXPECT_EQ(folderError.domain(), LinkError::posixDomain);
    EXPECT_EQ(folderError.code(), ENOTDIR);
    EXPECT_EQ(contents(temp.path() / "blocker"), "a file, not a folder");

    // The rename fails: the destination is a folder that is not empty.
    const fs::path folderDestination = temp.path() / "taken";
    fs::create_directories(folderDestination / "inside");
    const auto renameError = thrownBy([&] { AtomicFileWriter::write(document, folderDestination); });
    EXPECT_EQ(renameError.domain(), LinkError::posixDomain);
    EXPECT_EQ(renameError.code(), EISDIR);
    EXPECT_TRUE(fs::is_directory(folderDestination / "inside"));

    // The temporary file cannot be written in full.
    const fs::path destination = temp.path() / "live.json";
    put(destination, "previous");
    LinkError writeError("", 0, "");
    {
        FileSizeLimit limit(1024);
        writeError = thrownBy([&] { AtomicFileWriter::write(document, destination); });
    }
    EXPECT_EQ(writeError.domain(), LinkError::posixDomain);
    EXPECT_EQ(writeError.code(), EFBIG);
    EXPECT_EQ(contents(destination), "previous");

    EXPECT_EQ(names(temp.path()), (std::vector<std::string>{"blocker", "live.json", "taken"}));
    EXPECT_EQ(names(folderDestination), std::vector<std::string>{"inside"});
}

TEST(AtomicFileWriter, ConcurrentWritersNeverShowAReaderAPartialDocument) {
    TempFolder temp;
    const fs::path destination = temp.path() / "items.json";
    AtomicFileWriter::write(documentWithText("start"), destination);

    std::vector<std::thread> writers;
    for (int w = 0; w < 3; ++w) {
        writers.emplace_back([&, w] {
            for (int i = 0; i < 40; ++i) {
                AtomicFileWriter::write(documentWithText(std::string(2000 + 500 * w, char('a' + w))), destination);
            }
        });
    }
    int partial = 0;
    for (int i = 0; i < 200; ++i) {
        try {
            LinkJSON::decoder().decode<VexaLiveDocument>(contents(destination));
        } catch (const LinkError&) {
            ++partial;
        }
    }
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(partial, 0);
    EXPECT_EQ(names(temp.path()), std::vector<std::string>{"items.json"});
}
