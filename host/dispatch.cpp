#include "host/operations.h"

namespace zorfr {

const Operation OPERATIONS[FUNCTION_SLOTS] = {
    OpOpen,  OpWarmStart,  OpParseGate, OpParseBlock, OpRead,    OpReadBlock, OpWrite,       nullptr,
    nullptr, OpWriteBlock, OpShutdown,  OpDisconnect, OpConnect, OpInfo,      OpReconfigure,
};

// Codes without an operation (7, 8, anything outside the table) are rejected without a word.
int32_t Dispatch(const DriverRequest* request) {
    if (request == nullptr) {
        return RESULT_REJECTED;
    }
    const int32_t code = request->function;
    if (code < 0 || code >= FUNCTION_SLOTS || OPERATIONS[code] == nullptr) {
        return RESULT_REJECTED;
    }
    return OPERATIONS[code](request);
}

}  // namespace zorfr
