#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace vexa::L10n {

/// Looks up the localized wording of a key (the key is the English wording). The application
/// installs one for the process; without one every key stands for itself.
using Translator = std::string (*)(const std::string& key);

/// Installs the process-wide translator; none restores the identity.
void setTranslator(Translator translator);

/// The localized wording of a key, or the key itself when it has no translation.
std::string translate(const std::string& key);

/// One value for a placeholder: text fills "%@", an integer fills "%lld".
class Argument {
public:
    Argument(std::string_view text) : value_(std::string(text)) {}
    Argument(const std::string& text) : value_(text) {}
    Argument(const char* text) : value_(std::string(text)) {}
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) Argument(T number)
        : value_(static_cast<long long>(number)) {}

    std::string rendered() const;

private:
    std::variant<std::string, long long> value_;
};

/// Replaces the placeholders "%@" and "%lld" of a pattern, left to right, by the arguments in
/// order. Placeholders beyond the last argument stay as they are; substituted text is not scanned
/// again.
std::string format(std::string_view pattern, std::initializer_list<Argument> arguments);

/// The localized text of `key` with its placeholders filled in.
template <typename... Args>
std::string text(const std::string& key, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return translate(key);
    } else {
        return format(translate(key), {Argument(args)...});
    }
}

}  // namespace vexa::L10n
