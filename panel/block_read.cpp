#include "host/operations.h"
namespace zorfr { int32_t OpReadBlock(const DriverRequest*) { return RESULT_REJECTED; } }
