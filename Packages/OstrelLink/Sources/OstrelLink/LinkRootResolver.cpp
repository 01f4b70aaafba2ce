/*
 * Picks the root folder in a fixed order: environment override, group container, fallback. The
 * container has to pass a folder check and then a real write and removal of a probe file before it
 * counts as writable. Each outcome carries a reason text, and resolve logs it together with the
 * path and kind before returning it.
 */
#include "OstrelLink/LinkRootResolver.h"

#include <unistd.h>

#include <cerrno>
#include <exception>
#include <system_error>

#include <nlohmann/json.hpp>

#include "OstrelLink/AtomicFileWriter.h"
#include "OstrelLink/LinkError.h"
#include "OstrelLink/LinkFolder.h"
#include "OstrelLink/LinkLog.h"
#include "OstrelLink/RandomUUID.h"

namespace ostrellink::LinkRootResolver {

namespace fs = std::filesystem;

namespace {

LinkRoot choose(const std::string& groupID, const LinkEnvironment& environment, const fs::path& fallback,
                const ContainerLookup& container) {
    if (const auto it = environment.find(overrideVariable); it != environment.end() && !it->second.empty()) {
        std::error_code ignored;
        // With an error code, absolute returns an empty path on failure instead of throwing; the
        // next line then keeps the override text as it was given.
        const fs::path root = fs::absolute(fs::path(it->second), ignored);
        return LinkRoot{root.empty() ? fs::path(it->second) : root, LinkRoot::Kind::override, overrideVariable};
    }

    const auto folder = container(groupID);
    if (!folder) return LinkRoot{fallback, LinkRoot::Kind::fallback, "container unavailable"};

    // A container that is no folder of this user's alone is refused (and logged) by the root's
    // checks; the link then stays off rather than use another root than its siblings do.
    try {
        LinkFolder::openRoot(*folder, false);
    } catch (const LinkError& error) {
        // Only a refusal in this domain settles the choice. Other LinkErrors fall through, and the
        // probe write below decides whether the container can be used.
        if (error.domain() == LinkError::unsafeFolderDomain) {
            return LinkRoot{*folder, LinkRoot::Kind::appGroup, "container refused"};
        }
    }

    const fs::path probe = *folder / (".ostrellink-probe-" + randomUUIDText() + ".json");
    try {
        AtomicFileWriter::write(nlohmann::json{{"probe", true}}, probe);
    } catch (const std::exception& e) {
        return LinkRoot{fallback, LinkRoot::Kind::fallback, std::string("container probe failed: ") + e.what()};
    }
    // A container where files can be created but not removed also loses to the fallback. errno is
    // read straight away, before another call can change it.
    if (::unlink(probe.c_str()) != 0) {
        const std::string description = std::error_code(errno, std::generic_category()).message();
        return LinkRoot{fallback, LinkRoot::Kind::fallback,
                        "container probe failed: could not remove " + probe.string() + ": " + description};
    }
    return LinkRoot{*folder, LinkRoot::Kind::appGroup, "container writable"};
}

}  // namespace

LinkRoot resolve(const std::string& groupID, const LinkEnvironment& environment, const fs::path& fallback,
                 const ContainerLookup& container) {
    LinkRoot root = choose(groupID, environment, fallback, container);
    LinkLog::write(LinkLog::linkCategory, LinkLog::Level::info,
                   "Root " + root.url.string() + " kind=" + std::string(toRaw(root.kind)) + ": " + root.reason);
    return root;
}

}  // namespace ostrellink::LinkRootResolver
