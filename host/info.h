#pragma once

namespace zorfr {

// The static texts FN_INFO hands out; they live as long as the library.
extern const char DEVICE_TYPE[];
constexpr unsigned BANNER_LENGTH = 379;

}  // namespace zorfr
