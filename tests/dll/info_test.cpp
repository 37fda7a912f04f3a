// Driver information as the host reads it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/driver_loader.h"
#include "tests/support/log_recorder.h"
#include "tests/support/raw_record.h"

namespace zorfr::test {
namespace {

using namespace layout;
// Asks the driver for its information record and checks the numbers, the strings and the banner.
// CallInfo fills the record with a marker before each request, so a field the driver skipped
// cannot pass for a written one. The expected banner rows are put together here from runs of
// characters and compared one at a time.
constexpr int32_t INFO_CODE = 13;

// The banner built from its description, independently of the driver's source.
std::string Repeat(char c, size_t n) {
    return std::string(n, c);
}

// Each row built here is 62 characters wide; the first is one corner, 60 line characters and
// another corner. Row 5 has no case and gives an empty string, because it carries the version and
// the caller checks it separately.
std::string ExpectedBannerFrame(int row) {
    std::string s;
    switch (row) {
        case 1:
            s.append("\xDA").append(Repeat('\xC4', 60)).append("\xBF");
            break;
        case 2:
            s.append("\xB3 ").append(Repeat('\xDB', 5)).append(Repeat('\xB2', 6)).append(Repeat('\xB1', 6));
            s.append(Repeat('\xB0', 6))
                .append(" Z O R F R ")
                .append(Repeat('\xB0', 6))
                .append(Repeat('\xB1', 6));
            s.append(Repeat('\xB2', 6)).append(Repeat('\xDB', 5)).append("  \xB3");
            break;
        case 3:
            s.append("\xB3").append(Repeat(' ', 14)).append("Frick RWBII plus driver installed.");
            s.append(Repeat(' ', 12)).append("\xB3");
            break;
        case 4:
            s.append("\xB3     RWBII plus, MICROPROCESSOR TELECOMMUNICATIONS Protocol \xB3");
            break;
        case 6:
            s.append("\xC0").append(Repeat('\xC4', 60)).append("\xD9");
            break;
    }
    return s;
}

struct InfoCall {
    int32_t result;
    Raw<INFO> info;
};

InfoCall CallInfo(void* context) {
    InfoCall call;
    std::memset(call.info.bytes, 0xEE, sizeof call.info.bytes);
    auto request = Request(context, INFO_CODE, call.info.data());
    call.result = DriverEntry()(request.data());
    return call;
}

TEST(DriverInfo, FillsEveryField) {
    ClearLog();
    InfoCall call = CallInfo(nullptr);
    ASSERT_EQ(call.result, 0);
    EXPECT_EQ(call.info.Get32(0), 80);
    EXPECT_STREQ(static_cast<const char*>(call.info.GetPtr(4)), "York-Frick Compressor");
    EXPECT_EQ(call.info.Get32(12), 36);
    EXPECT_EQ(call.info.Get32(16), 4);
    // Full 16-bit words: the 0xEE fill must be gone from the high bytes too.
    EXPECT_EQ(call.info.Get16(20), 9600);
    EXPECT_EQ(call.info.Get16(22), 8);
    EXPECT_EQ(call.info.Get16(24), 0);
    EXPECT_EQ(call.info.Get16(26), 2);
    EXPECT_EQ(call.info.Get32(28), 3);
    EXPECT_TRUE(Logged().empty());
}

TEST(DriverInfo, BannerIsByteExact) {
    const std::string banner = static_cast<const char*>(CallInfo(nullptr).info.GetPtr(8));
    // One leading newline and six rows of 62 characters, each with its own newline: 1 + 6 * 63 =
    // 379.
    ASSERT_EQ(banner.size(), 379u);
    ASSERT_EQ(banner[0], '\n');
    for (int row = 1; row <= 6; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        // Row 3, for example, starts at 1 + 2 * 63 = 127, and its newline is at 189. The size
        // check above keeps these positions within the string.
        const std::string text = banner.substr(1 + (row - 1) * 63, 62);
        EXPECT_EQ(banner[(row - 1) * 63 + 63], '\n');
        if (row == 5) {
            EXPECT_EQ(text.front(), '\xB3');
            EXPECT_EQ(text.back(), '\xB3');
            EXPECT_NE(text.find("zorfr"), std::string::npos);
            // The macro must expand to a string literal, since it is joined to the text before it
            // at compile time.
            EXPECT_NE(text.find("version " ZORFR_EXPECTED_VERSION), std::string::npos);
        } else {
            EXPECT_EQ(text, ExpectedBannerFrame(row));
        }
    }
}

TEST(DriverInfo, PointersAreStableAndTheContextUntouched) {
    Raw<CONTEXT> context;
    std::memset(context.bytes, 0x3C, sizeof context.bytes);
    InfoCall first = CallInfo(context.data());
    InfoCall second = CallInfo(context.data());
    EXPECT_EQ(second.result, 0);
    // Compares addresses, not text: the second call must hand out the same strings rather than new
    // copies.
    EXPECT_EQ(first.info.GetPtr(4), second.info.GetPtr(4));
    EXPECT_EQ(first.info.GetPtr(8), second.info.GetPtr(8));
    for (uint8_t b : context.bytes) {
        ASSERT_EQ(b, 0x3C);
    }
}

}  // namespace
}  // namespace zorfr::test
