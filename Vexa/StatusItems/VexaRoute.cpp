#include "Vexa/StatusItems/VexaRoute.h"

#include "Vexa/MenuBarItems/MenuBarItemConfig.h"

namespace vexa {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

/// The characters a URL may hold literally: unreserved, reserved and "%".
bool isURLCharacter(char c) {
    static constexpr std::string_view others = "-._~:/?#[]@!$&'()*+,;=%";
    return isAlpha(c) || isDigit(c) || others.find(c) != std::string_view::npos;
}

std::optional<int> hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

/// Undoes percent escapes; none for a "%" not followed by two hexadecimal digits.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded.push_back(text[i]);
            continue;
        }
        if (text.size() - i < 3) return std::nullopt;
        auto high = hexValue(text[i + 1]);
        auto low = hexValue(text[i + 2]);
        if (!high || !low) return std::nullopt;
        decoded.push_back(static_cast<char>(*high * 16 + *low));
        i += 2;
    }
    return decoded;
}

/// A URL cut into its components, each exactly as written. A component that the URL does not
/// have is none; one written with nothing in it (a trailing "?") is present and empty.
struct URLParts {
    std::string_view scheme;
    std::optional<std::string_view> user;  // everything before "@", password included
    std::optional<std::string_view> host;
    std::optional<std::string_view> port;
    std::string_view path;
    std::optional<std::string_view> query;
    std::optional<std::string_view> fragment;
};

std::optional<URLParts> split(std::string_view url) {
    for (char c : url) {
        if (!isURLCharacter(c)) return std::nullopt;
    }
    URLParts parts;
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(url[0])) return std::nullopt;
    parts.scheme = url.substr(0, colon);
    for (char c : parts.scheme) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    std::string_view rest = url.substr(colon + 1);

    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        parts.fragment = rest.substr(hash + 1);
        rest = rest.substr(0, hash);
    }
    if (auto question = rest.find('?'); question != std::string_view::npos) {
        parts.query = rest.substr(question + 1);
        rest = rest.substr(0, question);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
        if (auto at = authority.rfind('@'); at != std::string_view::npos) {
            parts.user = authority.substr(0, at);
            authority = authority.substr(at + 1);
        }
        // A port follows the last ":" that is not inside a bracketed address.
        if (auto portColon = authority.rfind(':');
            portColon != std::string_view::npos && authority.find(']', portColon) == std::string_view::npos) {
            parts.port = authority.substr(portColon + 1);
            authority = authority.substr(0, portColon);
        }
        parts.host = authority;
    }
    parts.path = rest;
    return parts;
}

}  // namespace

std::optional<VexaRoute> VexaRoute::parse(std::string_view url) {
    const auto parts = split(url);
    if (!parts) return std::nullopt;

    std::string scheme(parts->scheme);
    for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (scheme != "vexa") return std::nullopt;
    if (parts->query || parts->fragment || parts->user || parts->port) return std::nullopt;
    if (!parts->host) return std::nullopt;

    const std::string_view host = *parts->host;
    if (host == "settings") {
        if (parts->path.empty()) return VexaRoute{Kind::settings, {}};
        return std::nullopt;
    }

    // Exactly one component: "/" + component, optionally followed by one "/".
    std::string_view path = parts->path;
    if (!path.starts_with('/')) return std::nullopt;
    path.remove_prefix(1);
    if (path.ends_with('/')) path.remove_suffix(1);
    if (path.empty() || path.find('/') != std::string_view::npos) return std::nullopt;
    // Decoding comes after the split, so an encoded "/" stays inside the component, where the
    // identifier rule rejects it together with NUL and every other foreign byte.
    auto component = percentDecoded(path);
    if (!component || !MenuBarItemConfig::isItemID(*component)) return std::nullopt;

    if (host == "panel") return VexaRoute{Kind::panel, std::move(*component)};
    if (host == "show") return VexaRoute{Kind::show, std::move(*component)};
    if (host == "hide") return VexaRoute{Kind::hide, std::move(*component)};
    return std::nullopt;
}

}  // namespace vexa
