#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Vexa/Platform/NetworkSource.h"

namespace vexa::testing {

/// A scripted network source. Like the kernel's routing request, a read for a name it knows
/// returns that interface alone, and every interface otherwise.
class FakeNetworkSource final : public NetworkSource {
public:
    std::vector<InterfaceReading> interfaces;
    std::optional<std::string> primary;
    bool readFails = false;
    bool canWatch = true;

    int primaryReads = 0;
    std::vector<std::optional<std::string>> requested;  // the `only` of every read

    /// A configuration change that the next poll reports.
    void changeConfiguration() { pending_ = true; }

    InterfaceReading& at(const std::string& name) {
        for (auto& i : interfaces) {
            if (i.name == name) return i;
        }
        return interfaces.emplace_back(InterfaceReading{name, 0, 0, true, false});
    }

    bool watchChanges(std::function<void()> onChange) override {
        if (!canWatch) return false;
        onChange_ = std::move(onChange);
        return true;
    }
    void pollChanges() override {
        if (pending_ && onChange_) onChange_();
        pending_ = false;
    }
    std::optional<std::string> primaryInterface() override {
        ++primaryReads;
        return primary;
    }
    bool readInterfaces(const std::optional<std::string>& only, std::vector<InterfaceReading>& out) override {
        requested.push_back(only);
        if (readFails) return false;
        out.clear();
        if (only) {
            for (const auto& i : interfaces) {
                if (i.name == *only) {
                    out.push_back(i);
                    return true;
                }
            }
        }
        out = interfaces;
        return true;
    }

private:
    std::function<void()> onChange_;
    bool pending_ = false;
};

}  // namespace vexa::testing
