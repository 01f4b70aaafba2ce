/*
 * Covers atomic replacement of a document on disk and the sweep that deletes temporary files left
 * by writers that died. A write encodes the value, puts the bytes in a temporary file in the
 * destination's folder and renames it over the destination, so a failure at any of these steps has
 * to leave the old content. The tests look at two things after each call: the text at the
 * destination and the names left in its folder. The last two plant or provoke leftover files and
 * set their age by hand, because the sweep goes by modification time.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <fstream>
#include <limits>
#include <thread>

#include "FileSizeLimit.h"
#include "LinkErrorMatch.h"
#include "LogCapture.h"
#include "OstrelLink/AtomicFileWriter.h"
#include "OstrelLink/Documents.h"
#include "TempFolder.h"

using namespace ostrellink;
using namespace ostrellink::testing;
namespace fs = std::filesystem;

namespace {

// The length of the text sets the size of the written file, which is how the tests below get past
// a size limit or make two documents differ in length.
VexaLiveDocument documentWithText(const std::string& text) {
    return VexaLiveDocument{1, 1740832496.5, {{"mbi-a", LiveValue{.text = text, .extraNumbers = {}}}}};
}

std::string encoded(const VexaLiveDocument& document) { return LinkJSON::encoder().encode(document); }

}  // namespace

TEST(AtomicFileWriter, CreatesTheFolderChainAndWritesCompactJSON) {
    TempFolder temp;
    const fs::path destination = temp.path() / "OstrelLink" / "v1" / "vexa" / "live.json";
    const auto document = documentWithText("12%");
    // Only the temporary root exists here, so the writer has to make three levels of folders
    // itself.
    AtomicFileWriter::write(document, destination);
    EXPECT_EQ(contents(destination), encoded(document));
    EXPECT_EQ(names(destination.parent_path()), std::vector<std::string>{"live.json"});
}

TEST(AtomicFileWriter, ReplacingLeavesNoTemporaryFileAndAnOpenReaderKeepsTheOldContent) {
    TempFolder temp;
    const fs::path destination = temp.path() / "live.json";
    const auto old = documentWithText("old");
    AtomicFileWriter::write(old, destination);

    // Opened before the second write, so the stream is tied to the old file and not to its name. A
    // rename gives the name to a new file and leaves this one alone; rewriting in place would let
    // the reader run into the new bytes.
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
    // JSON has no way to write infinity, so encoding throws before there are any bytes to store.
    const auto bad = VexaLiveDocument{1, std::numeric_limits<double>::infinity(), {}};

    // The second destination lies in a folder that does not exist. It stays missing only if
    // encoding comes before the folders are made.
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
    // A regular file cannot be renamed over a folder. By then the temporary file is complete, so
    // this case also checks that it is deleted when the last step fails.
    const auto renameError = thrownBy([&] { AtomicFileWriter::write(document, folderDestination); });
    EXPECT_EQ(renameError.domain(), LinkError::posixDomain);
    EXPECT_EQ(renameError.code(), EISDIR);
    EXPECT_TRUE(fs::is_directory(folderDestination / "inside"));

    // The temporary file cannot be written in full.
    const fs::path destination = temp.path() / "live.json";
    put(destination, "previous");
    LinkError writeError("", 0, "");
    {
        // The document is over 4096 bytes and the limit is 1024, so the write stops partway and
        // reports EFBIG. The inner block keeps the limit away from the file work that follows.
        FileSizeLimit limit(1024);
        writeError = thrownBy([&] { AtomicFileWriter::write(document, destination); });
    }
    EXPECT_EQ(writeError.domain(), LinkError::posixDomain);
    EXPECT_EQ(writeError.code(), EFBIG);
    EXPECT_EQ(contents(destination), "previous");

    // One listing settles all three failures: a temporary file left by any of them in this folder
    // would show up as an extra name.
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
                // Each writer has its own length and letter: 2000 times "a", 2500 times "b", 3000
                // times "c". If they wrote into one shared file, a shorter text over a longer one
                // would leave a tail that does not parse.
                AtomicFileWriter::write(documentWithText(std::string(2000 + 500 * w, char('a' + w))), destination);
            }
        });
    }
    int partial = 0;
    for (int i = 0; i < 200; ++i) {
        try {
            // Opens the file by name each time, so every round may meet another version. A
            // missing, cut or mixed document fails to decode and is counted.
            LinkJSON::decoder().decode<VexaLiveDocument>(contents(destination));
        } catch (const LinkError&) {
            ++partial;
        }
    }
    // Joined before the folder is listed, since a writer still running may rightly have a
    // temporary file there.
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(partial, 0);
    EXPECT_EQ(names(temp.path()), std::vector<std::string>{"items.json"});
}

namespace {

const std::string uuid = "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9";

// Sets the last modification of the entry itself (a link, not its target) `age` in the past.
void age(const fs::path& path, std::chrono::seconds by) {
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= by.count();
    times[1] = times[0];
    // ASSERT needs a function returning void and leaves only this helper, so the calling test
    // carries on after a failure here.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

}  // namespace

TEST(AtomicFileWriter, SweepRemovesOnlyOldTemporaryFilesOfOurs) {
    TempFolder temp;
    const fs::path folder = temp.path() / "inbox";
    fs::create_directories(folder);
    const fs::path elsewhere = temp.path() / "elsewhere.tmp";
    put(elsewhere, "not in the folder");

    const std::string ours = ".ostrellink-" + uuid + ".tmp";
    // Swapping the first digit of the UUID gives further names that still fit the pattern, so age
    // or file type alone decides about them.
    const std::string fresh = ".ostrellink-" + std::string("1") + uuid.substr(1) + ".tmp";
    const std::string link = ".ostrellink-" + std::string("2") + uuid.substr(1) + ".tmp";
    const std::string folderLikeOurs = ".ostrellink-" + std::string("3") + uuid.substr(1) + ".tmp";
    // Each of the first four names misses the pattern in one place: no UUID, another extension, an
    // extra "probe-", no leading dot. All are aged past the limit, so only the name can save them.
    const std::vector<std::string> notOursByName = {".ostrellink-not-a-uuid.tmp", ".ostrellink-" + uuid + ".json",
                                                    ".ostrellink-probe-" + uuid + ".json",
                                                    "ostrellink-" + uuid + ".tmp", "vexa.json"};

    put(folder / ours, "abandoned");
    put(folder / fresh, "a writer is at it");
    fs::create_symlink(elsewhere, folder / link);
    fs::create_directory(folder / folderLikeOurs);
    for (const auto& name : notOursByName) put(folder / name, "{}");

    const auto old = std::chrono::seconds(std::chrono::minutes(10));
    for (const auto& name : notOursByName) age(folder / name, old);
    for (const auto& name : {ours, link, folderLikeOurs}) age(folder / name, old);
    // The link's target is old as well, so its age cannot be what keeps the link.
    age(elsewhere, old);
    age(folder / fresh, std::chrono::seconds(30));

    LogCapture log;
    // Six of the old entries in the folder have a foreign name and two are not regular files; of
    // the rest, one is 30 seconds old. That leaves a single file to remove.
    EXPECT_EQ(AtomicFileWriter::removeAbandonedTemporaryFiles(folder), 1u);
    EXPECT_FALSE(fs::exists(folder / ours));
    EXPECT_TRUE(fs::exists(folder / fresh));
    EXPECT_TRUE(fs::is_symlink(folder / link));
    EXPECT_EQ(contents(elsewhere), "not in the folder");
    EXPECT_TRUE(fs::is_directory(folder / folderLikeOurs));
    for (const auto& name : notOursByName) EXPECT_TRUE(fs::exists(folder / name)) << name;
    EXPECT_EQ(log.messages(LinkLog::linkCategory),
              std::vector<std::string>{"Removed 1 abandoned temporary files in " + folder.string()});

    // A folder reached through a link is not swept, and a missing one is nothing to do.
    put(folder / ours, "abandoned again");
    // An old file of ours is in place again, so the 0 for the linked path means that the folder
    // was refused and not that it held nothing to remove.
    age(folder / ours, old);
    fs::create_directory_symlink(folder, temp.path() / "linked");
    EXPECT_EQ(AtomicFileWriter::removeAbandonedTemporaryFiles(temp.path() / "linked"), 0u);
    EXPECT_EQ(AtomicFileWriter::removeAbandonedTemporaryFiles(temp.path() / "missing"), 0u);
    EXPECT_TRUE(fs::exists(folder / ours));
}

TEST(AtomicFileWriter, SweepClearsWhatAWriterKilledMidWriteLeftBehind) {
    TempFolder temp;
    const fs::path destination = temp.path() / "live.json";
    put(destination, "previous");

    // The writer has to die without running any cleanup, which takes a process of its own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The file-size limit's signal, left at its default, kills the writer inside its write.
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        // An ignored signal stays ignored across fork, and the write would then return EFBIG and
        // be cleaned up after instead of killing the child.
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit small{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &small);
        // 65536 bytes against a limit of 1024: the child dies in here. If it did get through, the
        // normal exit below would fail the signal check in the parent.
        AtomicFileWriter::writeBytes(std::string(65536, 'x'), destination);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;

    const auto left = names(temp.path());
    ASSERT_EQ(left.size(), 2u);
    EXPECT_TRUE(left[0].starts_with(".ostrellink-") && left[0].ends_with(".tmp")) << left[0];
    EXPECT_EQ(contents(destination), "previous");

    EXPECT_EQ(AtomicFileWriter::removeAbandonedTemporaryFiles(temp.path()), 0u);  // too young yet
    // Aged by exactly the limit, so a file that has just reached it must already count as
    // abandoned.
    age(temp.path() / left[0], AtomicFileWriter::abandonedTemporaryAge);
    EXPECT_EQ(AtomicFileWriter::removeAbandonedTemporaryFiles(temp.path()), 1u);
    EXPECT_EQ(names(temp.path()), std::vector<std::string>{"live.json"});
}
