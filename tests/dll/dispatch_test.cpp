// The entry point's table: which codes reach an operation, and that nothing else does.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "tests/support/driver_loader.h"
#include "tests/support/log_recorder.h"
#include "tests/support/raw_record.h"

namespace zorfr::test {
namespace {

using namespace layout;

// Sends raw requests to the driver's entry point and checks which codes reach an operation. Codes
// without one must return 1, log nothing and leave both records as they were. The remaining tests
// use information and parsing, whose effects are easy to recognise, to show that a code leads to
// the right operation and that its result comes back.
TEST(Dispatch, CodesWithoutAnOperationAreRejectedSilently) {
    for (int32_t code : {7, 8, 15, 16, 255, 1000, -1, -13, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(code);
        Raw<CONTEXT> context;
        Raw<64> params;
        // Different fill bytes for the two records, so a stray write or a copy from one to the
        // other shows.
        std::memset(context.bytes, 0x11, sizeof context.bytes);
        std::memset(params.bytes, 0x22, sizeof params.bytes);
        auto request = Request(context.data(), code, params.data());
        ClearLog();
        EXPECT_EQ(DriverEntry()(request.data()), 1);
        EXPECT_TRUE(Logged().empty());
        for (uint8_t b : context.bytes)
            ASSERT_EQ(b, 0x11);
        for (uint8_t b : params.bytes)
            ASSERT_EQ(b, 0x22);
    }
}

TEST(Dispatch, NullRequestIsRejected) {
    EXPECT_EQ(DriverEntry()(nullptr), 1);
}

TEST(Dispatch, ReachesTheOperationAtEachCode) {
    // Information fills its record; parsing writes the gate words; both only at their own codes.
    Raw<INFO> info;
    // The context is null because information and parsing both work without a connection.
    auto info_request = Request(nullptr, 13, info.data());
    EXPECT_EQ(DriverEntry()(info_request.data()), 0);
    EXPECT_EQ(info.Get32(0), 80);

    Raw<GATEDEF> gate;
    gate.PutPtr(DEF_ADDRESS, "03P2");
    auto parse_request = Request(nullptr, 2, gate.data());
    EXPECT_EQ(DriverEntry()(parse_request.data()), 0);
    EXPECT_EQ(gate.Get32(DEF_PANEL), 3);
}

TEST(Dispatch, OperationResultsReachTheHostUnchanged) {
    Raw<GATEDEF> gate;
    gate.PutPtr(DEF_ADDRESS, "01X1");
    auto request = Request(nullptr, 2, gate.data());
    EXPECT_EQ(DriverEntry()(request.data()), 1);
}

}  // namespace
}  // namespace zorfr::test
