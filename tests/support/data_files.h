// The real recordings of ORVANTA_DATA_DIR (by default ../shared/data beside
// the source tree). A test that needs one skips when it is missing on a
// developer's machine, and fails when the environment variable CI is set: a
// CI machine has the recordings, so a missing one there is a broken setup,
// not a reason to pass silently.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

namespace orvanta_test {

inline bool RunningInCI() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && ci[0] != '\0';
}

}  // namespace orvanta_test

// In a test body: when `available` is false, fails the test (CI set) or
// skips it, with `message` (anything that streams into a GoogleTest message).
#define ORVANTA_REQUIRE_DATA(available, message)                                                  \
  do {                                                                                            \
    if (!(available)) {                                                                           \
      if (::orvanta_test::RunningInCI()) FAIL() << message << " (CI is set: recordings required)"; \
      GTEST_SKIP() << message;                                                                    \
    }                                                                                             \
  } while (false)
