// Wall and process CPU time in milliseconds, for the bench's samples.
#pragma once

namespace zorfr::bench {

// Milliseconds since an arbitrary start, from the performance counter.
double WallMs();
// User plus kernel time this process has used so far.
double ProcessCpuMs();
// The smallest step ProcessCpuMs moves by (Wine counts in scheduler ticks); spins for up to two steps.
double CpuClockStepMs();

}  // namespace zorfr::bench
