// Read Device Identification (function 43, MEI type 14), which libmodbus 3.1.6 does not serve: the basic
// objects (vendor, product code, version), by stream (codes 1-3) or one at a time (code 4).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/gateway/core/modbus_request.h"

namespace zorfr::gateway {

constexpr char VENDOR_NAME[] = "zorfr";
constexpr char PRODUCT_CODE[] = "zorfr-gateway";

Answer DeviceIdentification(const std::vector<uint8_t>& pdu, const std::string& version);

}  // namespace zorfr::gateway
