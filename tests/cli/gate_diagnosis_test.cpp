// What the tool says about a gate address the driver refuses, and that it explains every refusal of the
// driver's own parser and nothing the driver accepts.
#include "tools/cli/command_line/gate_diagnosis.h"

#include <gtest/gtest.h>

#include <string>

#include "gates/parse.h"

namespace zorfr::cli {
namespace {

bool DriverAccepts(const std::string& address) {
    GateAddress gate{};
    return ParseGateAddress(address.c_str(), gate) == RESULT_OK;
}

struct Wrong {
    std::string address;
    std::string diagnosis;
};

void PrintTo(const Wrong& wrong, std::ostream* os) {
    *os << "'" << wrong.address << "'";
}

class WrongGate : public testing::TestWithParam<Wrong> {};

TEST_P(WrongGate, NamesTheWrongPart) {
    ASSERT_FALSE(DriverAccepts(GetParam().address));
    EXPECT_EQ(DiagnoseGate(GetParam().address), GetParam().diagnosis);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WrongGate,
    testing::Values(Wrong{"", "an empty gate address (e.g. 05I1)"},
                    // The panel number
                    Wrong{"I1", "a gate starts with its two-digit panel number (01-99), e.g. 05I1"},
                    Wrong{" 05I1", "a gate starts with its two-digit panel number (01-99), e.g. 05I1"},
                    Wrong{"5I1", "the panel number has two digits: 05I1?"},
                    Wrong{"5t2", "the panel number has two digits: 05T2?"},
                    Wrong{"105I1", "the panel number has two digits (01-99), not 3 ('105')"},
                    Wrong{"00I1", "there is no panel 00 (01-99)"},
                    // The type
                    Wrong{"05", "no gate type after the panel number (I P T A S R), e.g. 05I1"},
                    Wrong{"05X1", "no gate type X (I P T A S R)"},
                    Wrong{"05x1", "no gate type X (I P T A S R)"},
                    Wrong{"05-1", "no gate type - (I P T A S R)"},
                    // The index
                    Wrong{"05I7", "I index 7 is outside 1-6"}, Wrong{"05I0", "I index 0 is outside 1-6"},
                    Wrong{"05P5", "P index 5 is outside 1-4"}, Wrong{"05T0", "T index 0 is outside 1-4"},
                    Wrong{"05A5", "A index 5 is outside 1-4"}, Wrong{"05S0", "S index 0 is outside 1-9"},
                    Wrong{"05P12", "P index 12 is outside 1-4"},
                    Wrong{"05P", "type P needs an index 1-4, e.g. 05P1"},
                    Wrong{"05I", "type I needs an index 1-6, e.g. 05I1"},
                    Wrong{"05P ", "P index ' ' is not a number (1-4)"},
                    Wrong{"05Tx", "T index 'X' is not a number (1-4)"},
                    Wrong{"05T2x", "'X' after the index: a gate ends with its index, e.g. 05T2"},
                    Wrong{"05R1", "R (start/stop) takes no index: 05R"},
                    Wrong{"05I1234567", "I index 1234567 is outside 1-6"}));

// Every address of up to five characters from the letters that matter: the tool's diagnosis finds nothing
// exactly where the driver accepts, so a change to either that breaks this shows here.
TEST(Diagnosis, AgreesWithTheDriverOnEveryShortAddress) {
    const std::string letters = "0159IPTSARX i ";
    int refused = 0;
    const auto check = [&](const std::string& text) {
        const bool accepted = DriverAccepts(text);
        refused += accepted ? 0 : 1;
        EXPECT_EQ(DiagnoseGate(text).has_value(), !accepted)
            << "'" << text << "': " << DiagnoseGate(text).value_or("");
    };
    std::vector<std::string> level = {""};
    for (int length = 0; length <= 5; ++length) {
        std::vector<std::string> next;
        for (const std::string& text : level) {
            check(text);
            for (const char c : letters) {
                next.push_back(text + c);
            }
        }
        level = length < 5 ? next : std::vector<std::string>{};
    }
    EXPECT_GT(refused, 500000);  // the sweep ran
}

}  // namespace
}  // namespace zorfr::cli
