// Elapsed time by the performance counter, for tests that print how long something took.
#pragma once

#include <windows.h>

namespace zorfr::test {

class Stopwatch {
  public:
    Stopwatch();
    double Milliseconds() const;

  private:
    LARGE_INTEGER start_;
};

}  // namespace zorfr::test
