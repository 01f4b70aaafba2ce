// Reading a document from the shared folder, where any program of the user can put anything at a
// document's place. The first byte chooses what stands there, the rest is the file's content: a
// document is read whole, anything else is refused with its own error and never waited on.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Fuzz/FuzzSupport.h"
#include "OstrelLink/InboxDocument.h"
#include "OstrelLink/JSONCoding.h"
#include "OstrelLink/LinkError.h"
#include "OstrelLink/LinkFile.h"

using namespace ostrellink;
namespace fs = std::filesystem;

namespace {

enum class Kind { file, linkToFile, linkToFIFO, danglingLink, fifo, folder, nothing, oversized, count };

const fs::path& folder() {
    static const fs::path path = [] {
        std::string pattern = (fs::temp_directory_path() / "meridune-fuzz-link-file.XXXXXX").string();
        if (!::mkdtemp(pattern.data())) fuzz::fail("a scratch folder can be made");
        return fs::path(pattern);
    }();
    return path;
}

void writeFile(const fs::path& path, std::string_view content, off_t length) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) fuzz::fail("the scratch file can be written");
    const bool written = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) &&
                         ::ftruncate(fd, length) == 0;
    ::close(fd);
    if (!written) fuzz::fail("the scratch file can be written");
}

// Expects the read to fail with this errno value.
void expectRefusal(const fs::path& path, int errorNumber, const char* promise) {
    try {
        LinkFile::read(path);
    } catch (const LinkError& error) {
        fuzz::check(error.domain() == LinkError::posixDomain && error.code() == errorNumber, promise);
        return;
    }
    fuzz::fail(promise);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto kind = static_cast<Kind>(data[0] % static_cast<int>(Kind::count));
    const auto content = fuzz::text(data + 1, size - 1);
    const fs::path place = folder() / "document.json";
    const fs::path target = folder() / "target";
    std::error_code ignored;
    fs::remove_all(place, ignored);
    fs::remove_all(target, ignored);

    switch (kind) {
        case Kind::file: {
            writeFile(place, content, static_cast<off_t>(content.size()));
            const auto bytes = LinkFile::read(place);
            fuzz::check(bytes && *bytes == content, "a document is read whole, as written");
            // What a reader does next: an inbox is the one document read leniently.
            try {
                InboxDocument::decodeLossy(*bytes);
            } catch (const LinkError& error) {
                fuzz::check(error.domain() == LinkError::decodingDomain, "an unreadable inbox is a decoding error");
            }
            break;
        }
        case Kind::linkToFile:
            writeFile(target, content, static_cast<off_t>(content.size()));
            fs::create_symlink(target, place);
            expectRefusal(place, ELOOP, "a link to a document is refused, not followed");
            break;
        case Kind::linkToFIFO:
            if (::mkfifo(target.c_str(), 0600) != 0) fuzz::fail("a FIFO can be made");
            fs::create_symlink(target, place);
            expectRefusal(place, ELOOP, "a link to a FIFO is refused, not followed");
            break;
        case Kind::danglingLink:
            fs::create_symlink(folder() / "missing", place);
            expectRefusal(place, ELOOP, "a dangling link is refused");
            break;
        case Kind::fifo:
            if (::mkfifo(place.c_str(), 0600) != 0) fuzz::fail("a FIFO can be made");
            expectRefusal(place, EINVAL, "a FIFO is refused without waiting for a writer");
            break;
        case Kind::folder:
            fs::create_directory(place);
            expectRefusal(place, EISDIR, "a folder is refused");
            break;
        case Kind::nothing: fuzz::check(!LinkFile::read(place), "nothing at the place reads as no document"); break;
        case Kind::oversized:
            // Sparse: the length is past the limit without the bytes being written.
            writeFile(place, content, static_cast<off_t>(LinkFile::maximumDocumentSize + 1 + content.size() % 4096));
            expectRefusal(place, EFBIG, "a file larger than any document is refused");
            break;
        case Kind::count: break;
    }
    return 0;
}
