/*
 * Looks up localized wording through one process-wide translator function and fills the
 * placeholders of patterns. The translator sits in an atomic pointer, so installing one may
 * overlap with lookups on other threads.
 */
#include "Vexa/Platform/L10n.h"

#include <atomic>

namespace vexa::L10n {

namespace {

std::atomic<Translator> installed{nullptr};

}  // namespace

void setTranslator(Translator translator) { installed.store(translator); }

std::string translate(const std::string& key) {
    // One load serves both the test and the call, so a translator removed in between cannot lead
    // to a call through null.
    Translator translator = installed.load();
    return translator ? translator(key) : key;
}

std::string Argument::rendered() const {
    if (const auto* number = std::get_if<long long>(&value_)) return std::to_string(*number);
    return std::get<std::string>(value_);
}

std::string format(std::string_view pattern, std::initializer_list<Argument> arguments) {
    static constexpr std::string_view textPlaceholder = "%@";
    static constexpr std::string_view integerPlaceholder = "%lld";
    std::string result;
    result.reserve(pattern.size());
    auto next = arguments.begin();
    std::size_t i = 0;
    while (i < pattern.size()) {
        // Either placeholder takes the next argument whatever its kind: "%@: %lld %" with "CPU"
        // and 42 gives "CPU: 42 %". A "%" that starts no placeholder is copied, and surplus
        // arguments are ignored.
        if (next != arguments.end() && pattern[i] == '%') {
            std::string_view rest = pattern.substr(i);
            std::size_t length = 0;
            if (rest.starts_with(textPlaceholder)) {
                length = textPlaceholder.size();
            } else if (rest.starts_with(integerPlaceholder)) {
                length = integerPlaceholder.size();
            }
            if (length > 0) {
                result += next->rendered();
                ++next;
                i += length;
                continue;
            }
        }
        result += pattern[i];
        ++i;
    }
    return result;
}

}  // namespace vexa::L10n
