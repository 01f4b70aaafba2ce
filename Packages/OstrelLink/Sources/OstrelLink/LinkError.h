#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace ostrellink {

/// Every failure of the link library: the domain it arose in and a code within that domain.
/// Callers log both; nothing here is shown to the user.
class LinkError : public std::runtime_error {
public:
    /// File-system and system-call failures; the code is the errno value.
    static constexpr const char* posixDomain = "POSIX";
    /// A value without a link JSON form; the code is one of EncodingCode.
    static constexpr const char* encodingDomain = "OstrelLink.encoding";
    /// Text that is not the expected JSON; the code is one of DecodingCode.
    static constexpr const char* decodingDomain = "OstrelLink.decoding";

    /// An inbox whose "schema" this library does not read; the code is the schema value found.
    static constexpr const char* inboxSchemaDomain = "OstrelLink.inboxSchema";
    /// An acknowledgement document of another schema; the code is the schema value found.
    static constexpr const char* ackSchemaDomain = "OstrelLink.ackSchema";
    /// A sender whose last sequence number is the largest one; the code is 1.
    static constexpr const char* seqOverflowDomain = "OstrelLink.seqOverflow";
    /// Something other than a sound folder where a link folder should be (LinkFolder); the code
    /// is ELOOP for a symbolic link, ENOTDIR for anything else that is no folder, EPERM for a
    /// folder of another user, EACCES for one that others may write to. Logged where it arose.
    static constexpr const char* unsafeFolderDomain = "OstrelLink.unsafeFolder";

    enum EncodingCode : std::int64_t { invalidValue = 1 };
    enum DecodingCode : std::int64_t { dataCorrupted = 1, keyNotFound = 2, typeMismatch = 3, valueNotFound = 4 };

    LinkError(std::string domain, std::int64_t code, const std::string& message);

    /// A POSIX-domain error for an errno value, described by what was being done.
    static LinkError posix(int errorNumber, const std::string& action);
    static LinkError encoding(const std::string& message);
    static LinkError decoding(DecodingCode code, const std::string& message);

    const std::string& domain() const noexcept { return domain_; }
    std::int64_t code() const noexcept { return code_; }

private:
    std::string domain_;
    std::int64_t code_;
};

}  // namespace ostrellink
