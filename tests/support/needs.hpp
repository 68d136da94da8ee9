// What a test does when a tool, library, service or file it needs is missing: on a
// developer's machine it skips; under CI (CI=true), where a skip would hide a test that
// never ran, it fails and says what brings the missing part (a Debian package, mostly).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace kelmiro::testing_support {

inline bool strict() {
    const char* ci = std::getenv("CI");
    const std::string value = ci ? ci : "";
    return value == "true" || value == "1" || value == "yes";
}

}  // namespace kelmiro::testing_support

// KELMIRO_NEED(condition, what, how): in a test body, before the part that needs it.
#define KELMIRO_NEED(condition, what, how)                                                  \
    do {                                                                                    \
        if (!(condition)) {                                                                 \
            if (::kelmiro::testing_support::strict()) FAIL() << "missing: " << what << " (" << how << ")"; \
            GTEST_SKIP() << what << " is missing (" << how << ")";                          \
        }                                                                                   \
    } while (0)
