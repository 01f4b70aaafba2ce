/*
 * Checks what LinkFile::read makes of whatever stands at a path: a regular file gives its content,
 * a missing one gives no value, and anything else or an oversized file throws a LinkError carrying
 * a POSIX code. Each test plants its own files in a fresh TempFolder, so none depends on another.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "LinkErrorMatch.h"
#include "OstrelLink/LinkFile.h"
#include "TempFolder.h"

using namespace ostrellink;
using namespace ostrellink::testing;
namespace fs = std::filesystem;

TEST(LinkFile, ReadsRegularFilesAndReportsAMissingOneAsNone) {
    TempFolder temp;
    put(temp.path() / "inbox.json", R"({"schema":1,"commands":[]})");
    put(temp.path() / "empty.json", "");
    EXPECT_EQ(LinkFile::read(temp.path() / "inbox.json"), R"({"schema":1,"commands":[]})");
    // An empty file is still a document, distinct from a missing one.
    EXPECT_EQ(LinkFile::read(temp.path() / "empty.json"), "");
    EXPECT_EQ(LinkFile::read(temp.path() / "missing.json"), std::nullopt);
}

// Anything planted at a document's place is refused at once, and nothing waits on it.
TEST(LinkFile, RefusesWhatIsNotARegularFileWithoutWaiting) {
    TempFolder temp;
    put(temp.path() / "real.json", "{}");
    fs::create_symlink(temp.path() / "real.json", temp.path() / "link.json");
    // Following this link would find nothing and look like a missing document; ELOOP shows that
    // the link itself is refused.
    fs::create_symlink(temp.path() / "missing.json", temp.path() / "dangling.json");
    // A plain blocking open for reading would wait here for a writer, and none ever comes, so a
    // reader that waits would hang the test.
    ASSERT_EQ(::mkfifo((temp.path() / "fifo.json").c_str(), 0600), 0);
    fs::create_directory(temp.path() / "folder.json");

    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (temp.path() / "socket.json").string();
    // sun_path is a fixed array and strcpy checks no length, so the size must be tested first,
    // with room for the terminator.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::listen(listener, 1);

    const struct {
        const char* name;
        int code;
    } cases[] = {
        {"link.json", ELOOP},    {"dangling.json", ELOOP}, {"fifo.json", EINVAL},
        {"folder.json", EISDIR}, {"socket.json", EINVAL},
    };
    for (const auto& c : cases) {
        const auto error = thrownBy([&] { LinkFile::read(temp.path() / c.name); });
        EXPECT_EQ(error.domain(), LinkError::posixDomain) << c.name;
        EXPECT_EQ(error.code(), c.code) << c.name;
    }
    ::close(listener);
}

TEST(LinkFile, RefusesADocumentLargerThanTheLimit) {
    TempFolder temp;
    const fs::path atLimit = temp.path() / "at-limit.json";
    const fs::path over = temp.path() / "over.json";
    put(atLimit, "");
    put(over, "");
    // Growing the file by resizing avoids writing out the content. The limit is inclusive: exactly
    // that many bytes are read, one more is refused.
    fs::resize_file(atLimit, LinkFile::maximumDocumentSize);
    fs::resize_file(over, LinkFile::maximumDocumentSize + 1);

    EXPECT_EQ(LinkFile::read(atLimit)->size(), LinkFile::maximumDocumentSize);
    const auto error = thrownBy([&] { LinkFile::read(over); });
    EXPECT_EQ(error.domain(), LinkError::posixDomain);
    EXPECT_EQ(error.code(), EFBIG);
}
