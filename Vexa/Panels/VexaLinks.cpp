/*
 * Decides whether the product page link is offered. The build-time address passes through
 * checkedWebAddress, which splits it into host, port and rest and hands each to its own strict
 * check; one failure rejects the whole text.
 */
#include "Vexa/Panels/VexaLinks.h"

#include <cctype>
#include <cstdio>

#ifndef MERIDUNE_SEYFOLD_PRODUCT_PAGE
#define MERIDUNE_SEYFOLD_PRODUCT_PAGE "https://ostrel.app/seyfold/"
#endif

namespace vexa {
namespace {

bool isHostLabel(std::string_view label) {
    // Labels hold 1 to 63 characters and neither start nor end with a hyphen.
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (unsigned char c : label)
        if (!std::isalnum(c) && c != '-') return false;
    return true;
}

bool isHost(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    while (true) {
        // Without a further dot, substr takes the remainder as the last label. A trailing dot, as
        // in "a.b.", leaves an empty label and fails.
        const auto dot = host.find('.');
        if (!isHostLabel(host.substr(0, dot))) return false;
        if (dot == std::string_view::npos) return true;
        host.remove_prefix(dot + 1);
    }
}

bool isPort(std::string_view port) {
    // Five digits at most keep the sum below 100,000, so it cannot overflow.
    if (port.empty() || port.size() > 5) return false;
    long value = 0;
    for (unsigned char c : port) {
        if (!std::isdigit(c)) return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 65535;
}

// Path, query and fragment: printable ASCII that needs no quoting, and well-formed escapes.
bool isRest(std::string_view rest) {
    constexpr std::string_view unsafe = " \"<>\\^`{|}";
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(rest[i]);
        if (c <= 0x20 || c >= 0x7f || unsafe.find(static_cast<char>(c)) != std::string_view::npos) return false;
        if (c == '%') {
            // Both hex digits must lie inside the text, so "%4" at the end is refused.
            if (i + 2 >= rest.size() || !std::isxdigit(static_cast<unsigned char>(rest[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(rest[i + 2])))
                return false;
        }
    }
    return true;
}

}  // namespace

std::optional<std::string> VexaLinks::checkedWebAddress(std::string_view text) {
    constexpr std::string_view scheme = "https://";
    if (!text.starts_with(scheme)) return std::nullopt;
    std::string_view rest = text.substr(scheme.size());
    // A query or fragment may follow the host directly, without a slash.
    const auto authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    rest = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
    std::string_view host = authority;
    // A user part fails either way: "u:p@host" has no numeric port, and "u@host" has a character
    // no host label allows.
    if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
        if (!isPort(authority.substr(colon + 1))) return std::nullopt;
        host = authority.substr(0, colon);
    }
    if (!isHost(host) || !isRest(rest)) return std::nullopt;
    return std::string(text);
}

const std::optional<std::string>& VexaLinks::seyfoldProductPage() {
    // The static initializer runs once, so the message is printed at most once and the returned
    // reference stays valid.
    static const std::optional<std::string> page = [] {
        auto checked = checkedWebAddress(MERIDUNE_SEYFOLD_PRODUCT_PAGE);
        if (!checked)
            std::fprintf(stderr,
                         "Meridune: the product page address set at build time is no https address; "
                         "the link to it is turned off\n");
        return checked;
    }();
    return page;
}

}  // namespace vexa
