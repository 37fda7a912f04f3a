#include "host/operations.h"
namespace zorfr { int32_t OpRead(const DriverRequest*) { return RESULT_REJECTED; } }
