// Opening and closing a connection's port, shared by the connection operations.
#pragma once

#include "host/records.h"
#include "serial/serial_port.h"

namespace zorfr {

// The open handle, or null if the port could not be opened (or its name does not fit the field).
SerialHandle OpenConfiguredPort(const PortSettings& settings);
// RESULT_OK when no port is open or it closed; RESULT_FAILED keeps the handle in place.
int32_t CloseConnection(ConnectionContext& context);

}  // namespace zorfr
