/*
 * Gives the driver version as a macro literal that can join adjacent string literals.
 */
#pragma once

#define ZORFR_VERSION "1.0.0"
