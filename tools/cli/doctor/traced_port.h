// The doctor's port with --trace: what it sends and hears, printed as the driver's trace prints its line.
#pragma once

#include "tools/cli/doctor/port_names.h"
#include "tools/trace/sink.h"

namespace zorfr::cli::doctor {

// Opens with `open` and prints every write and every read that brought bytes to `sink`, which must outlive
// the ports it opens.
PortOpener TracedOpener(PortOpener open, trace::TraceSink& sink);

}  // namespace zorfr::cli::doctor
