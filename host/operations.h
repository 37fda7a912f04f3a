// The operations of the dispatch table. Each takes the host's request and returns a result code.
#pragma once

#include "host/records.h"

namespace zorfr {

using Operation = int32_t (*)(const DriverRequest* request);

int32_t OpOpen(const DriverRequest* request);
int32_t OpWarmStart(const DriverRequest* request);
int32_t OpParseGate(const DriverRequest* request);
int32_t OpParseBlock(const DriverRequest* request);
int32_t OpRead(const DriverRequest* request);
int32_t OpReadBlock(const DriverRequest* request);
int32_t OpWrite(const DriverRequest* request);
int32_t OpWriteBlock(const DriverRequest* request);
int32_t OpShutdown(const DriverRequest* request);
int32_t OpDisconnect(const DriverRequest* request);
int32_t OpConnect(const DriverRequest* request);
int32_t OpInfo(const DriverRequest* request);
int32_t OpReconfigure(const DriverRequest* request);

// The table indexed by function code; empty slots are null.
extern const Operation OPERATIONS[FUNCTION_SLOTS];

int32_t Dispatch(const DriverRequest* request);

}  // namespace zorfr
