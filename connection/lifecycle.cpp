// Placeholder until the connection lifecycle lands.
#include "host/operations.h"

namespace zorfr {

int32_t OpOpen(const DriverRequest*) { return RESULT_REJECTED; }
int32_t OpWarmStart(const DriverRequest*) { return RESULT_REJECTED; }
int32_t OpShutdown(const DriverRequest*) { return RESULT_REJECTED; }
int32_t OpDisconnect(const DriverRequest*) { return RESULT_REJECTED; }
int32_t OpConnect(const DriverRequest*) { return RESULT_REJECTED; }
int32_t OpReconfigure(const DriverRequest*) { return RESULT_REJECTED; }

}  // namespace zorfr
