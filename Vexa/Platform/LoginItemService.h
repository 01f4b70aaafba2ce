#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace vexa {

/// What the system says of the application's own login item.
enum class LoginItemStatus {
    notRegistered,     // nothing opens the application at login
    enabled,           // the application opens at login
    requiresApproval,  // registered, but waits for the user to allow it in the system's settings
    notFound,          // the system has no place for the item, or cannot find the application
};

/// A register or unregister request that failed: the domain it arose in and a code within it.
class LoginItemError : public std::runtime_error {
public:
    /// File-system and system-call failures; the code is the errno value.
    static constexpr const char* posixDomain = "POSIX";
    /// Failures of the login item itself; the code is one of Code.
    static constexpr const char* loginItemDomain = "Vexa.loginItem";

    enum Code : std::int64_t {
        /// The running program's path is unknown or cannot be written as a command line.
        invalidProgramPath = 1,
        /// There is no folder to keep the item in.
        noLocation = 2,
    };

    LoginItemError(std::string domain, std::int64_t code, const std::string& message)
        : std::runtime_error(message), domain_(std::move(domain)), code_(code) {}

    const std::string& domain() const noexcept { return domain_; }
    std::int64_t code() const noexcept { return code_; }

private:
    std::string domain_;
    std::int64_t code_;
};

/// The application's own login item, as the system keeps it. Main thread only.
class LoginItemService {
public:
    virtual ~LoginItemService() = default;

    /// Read from the system on every call; nothing is cached.
    virtual LoginItemStatus status() const = 0;
    /// Asks the system to open the application at login. Throws LoginItemError on failure.
    virtual void registerItem() = 0;
    /// Asks the system to stop opening the application at login. Throws LoginItemError on failure.
    virtual void unregisterItem() = 0;
};

}  // namespace vexa
