// A connection open on the scripted line, and gate requests as the host makes them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/operations.h"
#include "tests/support/fake_platform.h"
#include "tests/support/log_recorder.h"

namespace zorfr::test {

using Lines = std::vector<std::string>;

// A gate's value buffer with guard bytes around it; the host's two leading bytes are part of `bytes`.
struct ValueBuffer {
    uint8_t guard_before[8];
    uint8_t bytes[18];
    uint8_t guard_after[8];

    ValueBuffer();
    int16_t Single() const;
    void SetSingle(uint16_t value);
    int16_t Block(int k) const;
    bool GuardsIntact() const;
    bool HostBytesIntact() const;  // bytes 0-1 of a single gate
};

class PanelTest : public ::testing::Test {
  protected:
    void SetUp() override;

    // Runs `function` on the gate `address` with the words parsing gives it.
    int32_t Gate(int32_t function, const std::string& address, ValueBuffer& value);
    int32_t Gate(int32_t function, const std::string& address, const GateAddress& words, ValueBuffer& value);
    // What the panel answers to `command`, once per use, in order.
    void Answer(const std::string& command, const std::vector<std::string>& pieces, int times = -1) {
        fake.WhenWritten(command, pieces, times);
    }
    // Milliseconds spent in Sleep and in waits on a timer.
    uint64_t PausedMs() const;

    FakePlatform fake;
    ConnectionContext context{};
};

GateAddress Parsed(const std::string& address);

}  // namespace zorfr::test
