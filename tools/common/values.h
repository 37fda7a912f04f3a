// The values a user gives a tool, on its command line or in a config file: numbers, panel numbers, port
// names and line settings, each checked and turned into what the driver's records take. Errors are one line
// without the program's name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/records.h"
#include "tools/common/result.h"

namespace zorfr::tools {

// A whole decimal number in [low, high]; `what` names the option in the error ("-t").
Result<int32_t> ParseNumber(std::string_view what, std::string_view text, int32_t low, int32_t high);

// "5" or "05": 1-99.
Result<int> ParsePanel(std::string_view text);

// COMn and \\.\COMn (any case) as the driver's 11-character device field takes them: the \\.\ form from
// COM10 on, which Windows needs for those.
Result<std::string> ParsePort(std::string_view what, std::string_view text);

// Line settings as the driver's records hold them (the DCB codes for parity and stop bits).
Result<uint16_t> ParseBaud(std::string_view what, std::string_view text);
Result<uint16_t> ParseDataBits(std::string_view what, std::string_view text);
Result<uint16_t> ParseParity(std::string_view what, std::string_view text);
Result<uint16_t> ParseStopBits(std::string_view what, std::string_view text);

// "even", "1.5": the words the options take, for messages and output.
std::string ParityName(uint16_t code);
std::string StopBitsName(uint16_t code);
// "9600 8E1"
std::string LineName(uint32_t baud, uint16_t data_bits, uint16_t parity, uint16_t stop_bits);

// 'text', as the errors quote what was given.
std::string Quoted(std::string_view text);

// Two digits with a leading zero, as gate addresses write panel numbers.
std::string PanelDigits(int panel);
// "12 ms": a time as messages show it, to the nearest millisecond.
std::string Ms(double ms);

}  // namespace zorfr::tools
