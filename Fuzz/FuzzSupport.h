#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

// What every fuzz program shares: the input as text, and a check whose failure libFuzzer records
// as a crash, keeping the input that broke the promise.
namespace fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

[[noreturn]] inline void fail(const char* broken) {
    std::fprintf(stderr, "Broken promise: %s\n", broken);
    std::abort();
}

inline void check(bool condition, const char* promise) {
    if (!condition) fail(promise);
}

}  // namespace fuzz
