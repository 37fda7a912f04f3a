// Framing a connection's bytes: requests in pieces, several at once, and headers no Modbus client sends
// (refused as soon as the bad field is in).
#include "tools/gateway/core/modbus_frame.h"

#include <gtest/gtest.h>

#include "tests/gateway/fakes.h"

namespace zorfr::gateway::test {
namespace {

TEST(Framer, RequestsInPiecesAndBackToBack) {
    const std::vector<uint8_t> one = Bytes(Request(5, ReadPdu(4, 0, 10), 7));
    const std::vector<uint8_t> two = Bytes(Request(6, ReadPdu(3, 1, 2), 8));
    Framer framer;
    std::string error;
    // A request here is 12 bytes, 7 of header and 5 of PDU. The first 4 end before the length
    // field, so there is nothing to frame yet.
    framer.Append(one.data(), 4);
    EXPECT_FALSE(framer.Next(error));
    // Brings the total to 11 of 12 bytes: the length is known by now, and the request must still
    // be held back.
    framer.Append(one.data() + 4, one.size() - 5);
    EXPECT_FALSE(framer.Next(error));
    // The missing byte arrives together with the whole second request, so one append completes two
    // frames.
    std::vector<uint8_t> rest = {one.back()};
    rest.insert(rest.end(), two.begin(), two.end());
    framer.Append(rest.data(), rest.size());
    const std::optional<Adu> first = framer.Next(error);
    const std::optional<Adu> second = framer.Next(error);
    ASSERT_TRUE(first && second) << error;
    EXPECT_EQ(first->transaction, 7);
    EXPECT_EQ(first->unit, 5);
    EXPECT_EQ(first->pdu, ReadPdu(4, 0, 10));
    EXPECT_EQ(first->bytes, one);
    EXPECT_EQ(second->unit, 6);
    // An empty result with an empty error means that more bytes are needed, which is how a caller
    // tells waiting from a refusal.
    EXPECT_FALSE(framer.Next(error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(framer.buffered(), 0u);
}

TEST(Framer, HeadersThatAreNoModbusTcp) {
    // Bytes 2 and 3 hold the protocol id, 4 and 5 the length. The length counts the unit byte, so
    // 1 leaves no room for a function code.
    const std::vector<std::pair<std::vector<uint8_t>, std::string>> cases = {
        {{0, 1, 0, 1, 0, 6, 5, 4}, "protocol id 1"},
        {{0, 1, 0, 0, 0, 1, 5}, "length 1"},
        {{0, 1, 0, 0, 1, 0, 5}, "length 256"},
        {{'G', 'E', 'T', ' ', '/', ' ', 'H'}, "protocol id"},
        // Judged before the unit byte comes, which such a client may never send.
        {{0, 1, 0, 0, 0, 0}, "length 0"},
        {{0, 1, 0, 7}, "protocol id 7"},
    };
    for (const auto& [bytes, want] : cases) {
        Framer framer;
        std::string error;
        framer.Append(bytes.data(), bytes.size());
        EXPECT_FALSE(framer.Next(error));
        EXPECT_NE(error.find(want), std::string::npos) << error;
    }
}

TEST(Framer, TheReplyCarriesTheRequestsTransactionAndUnit) {
    const Adu request = Request(12, ReadPdu(4, 0, 1), 0xBEEF);
    // The length 5 is the unit byte and four bytes of PDU.
    EXPECT_EQ(ReplyAdu(request, {4, 2, 0, 42}),
              std::vector<uint8_t>({0xBE, 0xEF, 0, 0, 0, 5, 12, 4, 2, 0, 42}));
}

}  // namespace
}  // namespace zorfr::gateway::test
