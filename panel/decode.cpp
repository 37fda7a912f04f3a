#include "panel/decode.h"
