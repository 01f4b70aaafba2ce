#pragma once

#include <string>
#include <vector>

#include "Vexa/Platform/LoginItemService.h"

namespace vexa::testing {

/// A login item kept in memory, with scripted answers and failures and a record of the requests.
class FakeLoginItemService final : public LoginItemService {
public:
    LoginItemStatus status() const override {
        ++statusReads_;
        return status_;
    }

    void registerItem() override {
        requests_.push_back("register");
        if (failsRegister_) throw LoginItemError(LoginItemError::posixDomain, 13, "scripted failure");
        status_ = statusAfterRegister_;
    }

    void unregisterItem() override {
        requests_.push_back("unregister");
        if (failsUnregister_) throw LoginItemError(LoginItemError::posixDomain, 13, "scripted failure");
        status_ = LoginItemStatus::notRegistered;
    }

    /// Sets what the system reports, as a change made outside the application would.
    void setStatus(LoginItemStatus status) { status_ = status; }
    /// What a successful registration leaves behind (enabled unless the system wants approval).
    void setStatusAfterRegister(LoginItemStatus status) { statusAfterRegister_ = status; }
    void setFailsRegister(bool fails) { failsRegister_ = fails; }
    void setFailsUnregister(bool fails) { failsUnregister_ = fails; }

    /// "register" and "unregister", in the order they were asked for.
    const std::vector<std::string>& requests() const { return requests_; }
    int statusReads() const { return statusReads_; }

private:
    LoginItemStatus status_ = LoginItemStatus::notRegistered;
    LoginItemStatus statusAfterRegister_ = LoginItemStatus::enabled;
    bool failsRegister_ = false;
    bool failsUnregister_ = false;
    std::vector<std::string> requests_;
    mutable int statusReads_ = 0;
};

}  // namespace vexa::testing
