// zorfr-cli's (and zorfr-gateway's) stand-in for the host's KASTOR.dll: the driver's err prints to standard
// error, or goes to the tool's sink, which may log it to a file. Besides err it
// exports a marker, so the tool can tell its own file from a foreign KASTOR.dll, and a sink for the tool.
#pragma once

#include <cstdint>

namespace zorfr::tools {

// Names of the exports, for GetProcAddress.
constexpr char CONSOLE_LOG_MARKER_EXPORT[] = "ZorfrCliConsoleLog";
constexpr char CONSOLE_LOG_SINK_EXPORT[] = "ZorfrCliSetLogSink";
// What the marker export returns; the number is the version of this interface.
constexpr char CONSOLE_LOG_MARKER[] = "zorfr-cli console log 1";
// The only programs it loads into: the tools that load the driver as a host does.
constexpr const char* CONSOLE_LOG_OWNERS[] = {"zorfr-cli.exe", "zorfr-gateway.exe"};

// Sees each message first; nonzero means print it too.
using LogSink = int (*)(int32_t level, const char* text, void* context);
using MarkerFunction = const char* (*)();
using SetSinkFunction = void (*)(LogSink sink, void* context);

}  // namespace zorfr::tools
