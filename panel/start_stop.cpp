#include "host/operations.h"
namespace zorfr { int32_t OpWrite(const DriverRequest*) { return RESULT_REJECTED; }
int32_t OpWriteBlock(const DriverRequest*) { return RESULT_REJECTED; } }
