/*
 * Builds LinkError values: the base class holds the message, the object its domain and code, and
 * each factory pairs one domain with its codes.
 */
#include "OstrelLink/LinkError.h"

#include <system_error>

namespace ostrellink {

LinkError::LinkError(std::string domain, std::int64_t code, const std::string& message)
    : std::runtime_error(message), domain_(std::move(domain)), code_(code) {}

LinkError LinkError::posix(int errorNumber, const std::string& action) {
    // generic_category reads the number as an errno value and supplies its description.
    return LinkError(posixDomain, errorNumber,
                     action + ": " + std::error_code(errorNumber, std::generic_category()).message());
}

LinkError LinkError::encoding(const std::string& message) { return LinkError(encodingDomain, invalidValue, message); }

LinkError LinkError::decoding(DecodingCode code, const std::string& message) {
    return LinkError(decodingDomain, code, message);
}

}  // namespace ostrellink
