#pragma once

#include <gtest/gtest.h>

#include "OstrelLink/LinkError.h"

namespace ostrellink::testing {

/// The LinkError that `f` throws; a test failure (and an empty error) when it throws none.
template <typename F>
LinkError thrownBy(F&& f) {
    try {
        f();
    } catch (const LinkError& e) {
        return e;
    }
    ADD_FAILURE() << "nothing was thrown";
    return LinkError("", 0, "");
}

}  // namespace ostrellink::testing
