// Placeholder until the serial layer lands.
#include "serial/win32_api.h"
