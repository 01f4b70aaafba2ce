#pragma once

#include "Vexa/Platform/MemorySource.h"

namespace vexa::testing {

/// Hands out whatever reading the test put in `next`.
class FakeMemorySource final : public MemorySource {
public:
    MemoryReading next;
    int reads = 0;

    MemoryReading read() override {
        ++reads;
        return next;
    }
};

}  // namespace vexa::testing
