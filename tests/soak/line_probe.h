// Looks at the driver's line from beside the driver: a second handle on the same COM port (Wine allows it)
// reports how many bytes wait in the line's input, so the soak knows what the driver's next purge must
// discard.
#pragma once

#include <string>

namespace zorfr::soak {

class LineProbe {
  public:
    explicit LineProbe(const std::string& device);
    ~LineProbe();
    LineProbe(const LineProbe&) = delete;
    LineProbe& operator=(const LineProbe&) = delete;

    bool ready() const;
    // Bytes waiting now; -1 when the port cannot tell.
    int Waiting() const;
    // Waits up to `ms` for exactly `count` waiting bytes; gives the count last seen.
    int WaitFor(int count, int ms) const;
    // Waits up to `ms` until the count has not changed for `quiet_ms`; gives the count last seen.
    int WaitQuiet(int quiet_ms, int ms) const;

  private:
    void* handle_;
};

}  // namespace zorfr::soak
