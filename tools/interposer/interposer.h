// Stands between the loaded driver and KERNEL32: the driver's imports of its line functions are patched to
// pass through the tool, which tells a listener of every call and passes each on unchanged. Only the
// tool does this; the driver knows nothing of it. The Windows side is interposer_win32.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/common/result.h"
#include "tools/trace/line_event.h"

namespace zorfr::interposer {

struct InterposeOptions {
    // Once this is true, a reply read ends at once with the bytes so far and no further command goes out,
    // so the driver's request runs out of attempts quickly. None: reads are passed on whole.
    const std::atomic<bool>* stop = nullptr;
    // A stoppable read waits this long at a time; together the slices last as long as the driver's timeout.
    uint32_t slice_ms = 50;
    // As `stop` for the request under way while this says so: a tool cuts one request short with it (the
    // gateway, a silent panel's reading when a write waits). None: only `stop` does.
    std::function<bool()> cut{};
};

// What a wait on the line waits for, as its end shows in the trace.
enum class Awaited { QUIET_LINE, OWED_REPLIES };

struct QuietLine {
    bool quiet = false;  // no byte for the quiet time (and what was waited for came); false when the limit or
                         // a stop came first
    double waited_ms = 0;
    uint32_t bytes = 0;  // bytes that arrived meanwhile (each also reported as a by_tool READ)
};

class Interposer {
  public:
    virtual ~Interposer() = default;  // puts the driver's imports back

    // The functions whose imports were patched, by name.
    virtual const std::vector<std::string>& patched() const = 0;
    // ms since the interposer was installed; the clock of every event.
    virtual double Now() const = 0;
    // How many bytes wait on the port the driver has open, without waiting: a look after a request for
    // what came behind the reply it took. Line errors seen meanwhile are reported as a by_tool READ.
    virtual uint32_t Waiting() = 0;
    // On the port the driver has open: waits until no byte has come for quiet_ms, at most limit_ms, reading
    // (and reporting) what comes so that the driver's next purge finds the line as a quiet line would leave
    // it. Ends with a SETTLED event. Nothing to wait for when the driver has no port open.
    QuietLine WaitForQuietLine(uint32_t limit_ms, uint32_t quiet_ms) {
        return WaitUntil(
            limit_ms, quiet_ms, [] { return true; }, Awaited::QUIET_LINE);
    }
    // The same wait, which ends once `done()` holds and the line has been quiet for quiet_ms since: done is
    // asked whenever bytes came, and now and then between. The SETTLED event's count is `awaited`.
    virtual QuietLine WaitUntil(uint32_t limit_ms, uint32_t quiet_ms, const std::function<bool()>& done,
                                Awaited awaited = Awaited::OWED_REPLIES) = 0;
};

// `module` is the driver's HMODULE. Patches the KERNEL32 imports it has of the line functions (the rest of
// its imports stay as they are); refused when it has none, or when another interposer is installed.
tools::Result<std::unique_ptr<Interposer>> Interpose(void* module, trace::LineListener& listener,
                                                     const InterposeOptions& options = {});

}  // namespace zorfr::interposer
