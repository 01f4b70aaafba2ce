#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Vexa/Platform/Workspace.h"

namespace vexa::testing {

/// A workspace with scripted installed applications that records what it was asked to open.
class FakeWorkspace final : public Workspace {
public:
    struct Opened {
        std::string url;          // empty when the application was launched with nothing to open
        std::string application;  // empty when the URL went to the scheme's handler
        bool operator==(const Opened&) const = default;
    };

    /// Installed applications by identifier, with their locations.
    std::map<std::string, std::string, std::less<>> installed;
    std::vector<Opened> opened;
    bool opens = true;  // what launch and openURL answer

    std::optional<std::string> applicationLocation(std::string_view identifier) const override {
        auto found = installed.find(identifier);
        if (found == installed.end()) return std::nullopt;
        return found->second;
    }
    bool launch(std::string_view applicationIdentifier) override {
        if (!installed.contains(applicationIdentifier)) return false;
        opened.push_back({{}, std::string(applicationIdentifier)});
        return opens;
    }
    bool openURL(std::string_view url, std::string_view applicationIdentifier) override {
        if (!installed.contains(applicationIdentifier)) return false;
        opened.push_back({std::string(url), std::string(applicationIdentifier)});
        return opens;
    }
    bool openURL(std::string_view url) override {
        opened.push_back({std::string(url), {}});
        return opens;
    }
};

}  // namespace vexa::testing
