/*
 * Carries out the host operations that open, close, reconnect and reconfigure a connection's
 * serial port, with all state kept in the host's ConnectionContext. An operation checks its
 * request, then works through shared helpers: OpenConfiguredPort turns settings into a handle and
 * StoreHandle swaps it in. A successful open records its settings in the context and closing
 * leaves them there, so a later OpConnect can open the same port again. Requests that fail the
 * checks give RESULT_REJECTED, while a port that will not open gives RESULT_FAILED.
 */
#include "connection/lifecycle.h"

#include <cstring>

#include "host/log.h"
#include "host/operations.h"

namespace zorfr {
namespace {

constexpr uint16_t OPEN_LINE_FLAGS = 8;  // holds DTR and RTS inactive
constexpr int32_t LOWEST_RECORDED_TIMEOUT = 100;
constexpr size_t LONGEST_NAME = DEVICE_NAME_FIELD - 1;

constexpr char MSG_OPEN_FAILED[] = "DIVAV: Fail to open %s";
constexpr char MSG_NAME_TOO_LONG[] = "DIVAV: Fail to open %s: device name longer than 11 characters";
constexpr char MSG_LOADED[] = "DIVAV: Driver for %s loaded successfully";
constexpr char MSG_WARM_START[] = "DIVAV: PLC %d. Warm Start ";

using DeviceName = char[DEVICE_NAME_FIELD];

// A name that fills all 12 bytes has no NUL and does not fit. Taking the array by reference keeps
// the field size part of the type.
bool NameFits(const DeviceName& name) {
    return std::memchr(name, '\0', DEVICE_NAME_FIELD) != nullptr;
}

// Refuses a name without its NUL inside the field, quoting the part that fits.
bool CheckName(const DeviceName& name) {
    if (NameFits(name)) {
        return true;
    }
    char shown[DEVICE_NAME_FIELD] = {};
    std::memcpy(shown, name, LONGEST_NAME);
    Log(MSG_NAME_TOO_LONG, static_cast<const char*>(shown));
    return false;
}

void CopyName(DeviceName& to, const DeviceName& from) {
    // Zeroing first ends the copy with a NUL and leaves no tail of a longer earlier name behind
    // it.
    std::memset(to, 0, DEVICE_NAME_FIELD);
    std::memcpy(to, from, strnlen(from, LONGEST_NAME));
}

// The new handle goes in before the old one is let go, so the context never holds a closed handle.
void StoreHandle(ConnectionContext& context, SerialHandle handle) {
    const SerialHandle old = context.port_handle;
    context.port_handle = handle;
    // Without the second test, storing the same handle again would close the one in use.
    if (old != nullptr && old != handle) {
        SerialClose(old);
    }
}

template <typename Params>
bool Unpack(const DriverRequest* request, ConnectionContext*& context, const Params*& params) {
    if (request == nullptr || request->context == nullptr || request->params == nullptr) {
        return false;
    }
    context = request->context;
    params = static_cast<const Params*>(request->params);
    return true;
}

ConnectionContext* ContextOf(const DriverRequest* request) {
    return request != nullptr ? request->context : nullptr;
}

// Works from the settings already in the context and stores a handle only on success, so a failed
// open leaves the previous one in place.
int32_t Reopen(ConnectionContext& context) {
    const PortSettings settings = context.port;
    const SerialHandle handle = OpenConfiguredPort(settings);
    if (handle == nullptr) {
        return RESULT_FAILED;
    }
    StoreHandle(context, handle);
    return RESULT_OK;
}

int32_t OpenEnabled(ConnectionContext& context, const OpenParams& params) {
    PortSettings settings{};
    CopyName(settings.device_name, params.device_name);
    settings.line = params.line;
    settings.line_flags = OPEN_LINE_FLAGS;
    // The context is not touched until the port is open, so a failure here keeps the earlier
    // handle, settings and timeout.
    const SerialHandle handle = OpenConfiguredPort(settings);
    if (handle == nullptr) {
        Log(MSG_OPEN_FAILED, static_cast<const char*>(settings.device_name));
        return RESULT_FAILED;
    }
    StoreHandle(context, handle);
    SerialSetReadTimeout(handle, params.timeout);
    context.port = settings;
    // Only the record is raised; the port keeps the timeout just set.
    context.timeout = params.timeout < LOWEST_RECORDED_TIMEOUT ? LOWEST_RECORDED_TIMEOUT : params.timeout;
    Log(MSG_LOADED, static_cast<const char*>(settings.device_name));
    return RESULT_OK;
}

}  // namespace

SerialHandle OpenConfiguredPort(const PortSettings& settings) {
    // OpConnect gets here with the name held in the context and no CheckName call before it, so
    // the test is made here too, without a message.
    if (!NameFits(settings.device_name)) {
        return nullptr;
    }
    const LineSettings line = settings.line;
    SerialHandle handle = nullptr;
    return SerialOpen(settings.device_name, line, settings.line_flags, &handle) == SERIAL_OK ? handle
                                                                                             : nullptr;
}

int32_t CloseConnection(ConnectionContext& context) {
    const SerialHandle handle = context.port_handle;
    if (handle == nullptr) {
        return RESULT_OK;
    }
    if (SerialClose(handle) != SERIAL_OK) {
        return RESULT_FAILED;
    }
    context.port_handle = nullptr;
    return RESULT_OK;
}

int32_t OpOpen(const DriverRequest* request) {
    ConnectionContext* context = nullptr;
    const OpenParams* params = nullptr;
    if (!Unpack(request, context, params)) {
        return RESULT_REJECTED;
    }
    const OpenParams open = *params;
    if (open.enable != 0 && !CheckName(open.device_name)) {
        return RESULT_REJECTED;
    }
    // Stored before the port is tried, so it keeps the request's value whatever the open gives.
    // With enable 0 nothing else happens: a port already open stays open.
    context->enabled = open.enable;
    return open.enable == 0 ? RESULT_OK : OpenEnabled(*context, open);
}

int32_t OpWarmStart(const DriverRequest* request) {
    ConnectionContext* context = nullptr;
    const WarmStartParams* params = nullptr;
    if (!Unpack(request, context, params)) {
        return RESULT_REJECTED;
    }
    // A warm start without an open port skips the purge, is still logged and succeeds.
    const SerialHandle handle = context->port_handle;
    if (handle != nullptr) {
        SerialPurgeInput(handle);
    }
    Log(MSG_WARM_START, params->plc);
    return RESULT_OK;
}

int32_t OpShutdown(const DriverRequest* request) {
    ConnectionContext* context = ContextOf(request);
    return context != nullptr ? CloseConnection(*context) : RESULT_REJECTED;
}

int32_t OpDisconnect(const DriverRequest* request) {
    return OpShutdown(request);
}

int32_t OpConnect(const DriverRequest* request) {
    ConnectionContext* context = ContextOf(request);
    if (context == nullptr) {
        return RESULT_REJECTED;
    }
    const int32_t result = Reopen(*context);
    if (result == RESULT_OK) {
        context->enabled = 1;
    }
    return result;
}

int32_t OpReconfigure(const DriverRequest* request) {
    ConnectionContext* context = nullptr;
    const ReconfigureParams* params = nullptr;
    if (!Unpack(request, context, params)) {
        return RESULT_REJECTED;
    }
    const ReconfigureParams change = *params;
    if (!CheckName(change.device_name)) {
        return RESULT_REJECTED;
    }
    // Zero keeps the recorded timeout.
    if (change.timeout != 0) {
        context->timeout = change.timeout;
    }
    // The comparison is case-sensitive: "COM3" and "com3" count as different devices, and the open
    // port is then closed before the new one is tried.
    const bool other_device =
        std::strncmp(change.device_name, context->port.device_name, DEVICE_NAME_FIELD) != 0;
    if (other_device && context->port_handle != nullptr) {
        CloseConnection(*context);
    }
    CopyName(context->port.device_name, change.device_name);
    // The line flags stay as they were. The new settings remain in the context even if Reopen
    // fails, so a later OpConnect uses them.
    context->port.line = change.line;
    return Reopen(*context);
}

}  // namespace zorfr
