// The library's one export. Everything else is reached through the dispatch table.
#include <windows.h>

#include "host/operations.h"

extern "C" int32_t WINAPI ZorMain(const zorfr::DriverRequest* request) {
    return zorfr::Dispatch(request);
}
