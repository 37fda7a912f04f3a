// The serial lines tests/harness/with_line.sh gives a test program, as its environment names them.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace zorfr::test {

// The environment variable's value, or "" when it is not set.
std::string Env(const char* name);
// The value of a with_line.sh variable such as ZORFR_LINE1_COM, or "" outside with_line.sh.
std::string LineVariable(int line, const char* what);
// Whether lines 1..count are there. A test that needs them fails without them: a line test that cannot
// reach its lines has found broken plumbing, not a reason to pass.
::testing::AssertionResult LinesAreUp(int count);

}  // namespace zorfr::test
