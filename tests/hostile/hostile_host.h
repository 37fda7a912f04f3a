// The real zorfr.dll as a careless host drives it: byte-exact records through ZorMain, each inside guard
// bytes, and after every request a check that nothing changed but the bytes the operation may write.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/hostile/guarded.h"
#include "tests/support/raw_record.h"

namespace zorfr::test {

// Function codes and results as the host numbers them.
constexpr int32_t OPEN = 0, WARM_START = 1, PARSE_GATE = 2, PARSE_BLOCK = 3, READ = 4, READ_BLOCK = 5,
                  WRITE = 6, WRITE_BLOCK = 9, SHUTDOWN = 10, DISCONNECT = 11, CONNECT = 12, INFO = 13,
                  RECONFIGURE = 14;
constexpr int32_t OK = 0, REJECTED = 1, FAILED = 2;

using Lines = std::vector<std::string>;

struct Outcome {
    int32_t result;
    Lines log;
};

// The records of one request besides the context; a missing one goes to the driver as a null pointer.
struct Records {
    Guarded* params = nullptr;
    Guarded* value = nullptr;  // the buffer a gate record points to
    Guarded* text = nullptr;   // the address text a gate record points to
};

// What an operation may write: the connection operations the context, parsing the decoded gate words,
// information its record, a single read the value word, the block read the nine values. Nothing else.
Span ContextMayChange(int32_t function);
Span ParamsMayChange(int32_t function);
Span ValueMayChange(int32_t function);

class HostileHost {
  public:
    HostileHost();
    ~HostileHost();  // closes whatever port the context still holds
    HostileHost(const HostileHost&) = delete;
    HostileHost& operator=(const HostileHost&) = delete;

    // One request with the context, or with a null context pointer.
    Outcome Run(int32_t function, const Records& records);
    Outcome RunWithoutContext(int32_t function, const Records& records);
    // Preparation, not under test: the open must succeed.
    void MustOpen(const std::string& device, int32_t ticks, uint16_t baud);

    HANDLE Handle() const { return const_cast<void*>(context.GetPtr(layout::CTX_HANDLE)); }
    int32_t RecordedTimeout() const { return context.Get32(layout::CTX_TIMEOUT); }

    Guarded context{layout::CONTEXT};

  private:
    Outcome Call(int32_t function, const Records& records, bool with_context);
};

// A device name field holds 12 bytes: a longer `device` is cut to 12 and then has no NUL.
Guarded OpenRecord(const std::string& device, int32_t enable, int32_t ticks, uint16_t baud);
Guarded ReconfigureRecord(const std::string& device, int32_t ticks, uint16_t baud);

struct GateWords {
    int32_t panel, type, index;
};
// `text` may be null for a record whose address pointer is null; so may `value`.
Guarded AccessRecord(Guarded* text, GateWords gate, Guarded* value);
Guarded DefinitionRecord(Guarded* text, int32_t count);
Guarded Text(const std::string& text);
// A single gate's 4-byte buffer (host bytes 0-1 filled) or the 18-byte block, holding `single` at byte 2.
Guarded ValueRecord(size_t size, uint16_t single);

bool IsOpenHandle(HANDLE handle);
// The reply timeout of a port the driver opened in this process, in ms; 0 if the port has none to give.
DWORD ReplyTimeoutOf(HANDLE handle);

}  // namespace zorfr::test
