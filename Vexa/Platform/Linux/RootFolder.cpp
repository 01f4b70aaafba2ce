/*
 * Puts a root folder's prefix before absolute paths by plain joining.
 */
#include "Vexa/Platform/Linux/RootFolder.h"

namespace vexa {

// A root of "/" becomes empty, which leaves paths unchanged.
RootFolder::RootFolder(std::string root) : prefix_(std::move(root)) {
    while (!prefix_.empty() && prefix_.back() == '/') prefix_.pop_back();
}

std::string RootFolder::path(std::string_view absolute) const {
    std::string path;
    path.reserve(prefix_.size() + absolute.size());
    path += prefix_;
    path += absolute;
    return path;
}

}  // namespace vexa
