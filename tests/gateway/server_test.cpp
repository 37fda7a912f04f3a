// The server on scripted sockets: a client that stops mid-request holds nobody else; the cap, the
// allow-list, idle clients, bytes that are no Modbus; writes answered when done or by their deadline.
#include "tools/gateway/core/modbus_server.h"

#include <gtest/gtest.h>

#include "tests/gateway/fakes.h"

namespace zorfr::gateway::test {
namespace {

// Drives the server through scripted sockets and a clock moved by hand, so a test decides what has
// arrived and how late it is before it calls Step. The fixture fills the cache with one reading,
// and Start builds the server on the fakes held beside it. Tests connect and send through the
// network, step the server, then look at the replies in the replier, the sockets' closed flags and
// the log. Writing adds a start request already waiting in the queue, and its tests play the
// driver by calling Take and Finish on that queue.
class Serving : public ::testing::Test {
  protected:
    Serving() : cache(clock.Function(), {5}, {0, 1, 2}, {5}) {
        cache.SetLineOpen(true);
        cache.Store(5, 0, {Status::GOOD, {77}, "", false, false});
    }
    // Kept out of the constructor so that a test can set its limits first; server is null until
    // this has run. A failed ASSERT here leaves only this method, and the calling test goes on.
    void Start(ListenSettings listen = {}) {
        server = std::make_unique<Server>(network, replier, cache, writes, log,
                                          ServeSettings{30000, WordOrder::HIGH_FIRST, "1"}, listen,
                                          clock.Function());
        ASSERT_EQ(server->Start(), "");
    }
    // Gives copies in the order they were sent. The list does not grow with later replies, so call
    // it again after each Step.
    std::vector<RecordingReplier::Sent> SentTo(SocketHandle socket) const {
        std::vector<RecordingReplier::Sent> to;
        for (const RecordingReplier::Sent& s : replier.sent) {
            if (s.socket == socket) {
                to.push_back(s);
            }
        }
        return to;
    }

    // The order of the fields matters: cache is built from clock.Function(), so clock has to come
    // before it.
    FakeClock clock;
    Cache cache;
    WriteQueue writes;
    FakeNetwork network;
    RecordingReplier replier;
    KeptLog log;
    // Declared last, so it is destroyed before the network, replier, cache, queue and log it was
    // given.
    std::unique_ptr<Server> server;
};

TEST_F(Serving, AClientStoppedMidRequestHoldsNobodyElse) {
    Start();
    const SocketHandle slow = network.Connect();
    const SocketHandle quick = network.Connect();
    const std::vector<uint8_t> request = Bytes(Request(5, ReadPdu(4, 0, 1)));
    // Four bytes end inside the 7-byte Modbus TCP header, before its length field, so the server
    // cannot even know how much is still to come.
    network.Send(slow, std::vector<uint8_t>(request.begin(), request.begin() + 4));
    network.Send(quick, request);
    // The first step accepts the connections and the second reads what they sent, so a new
    // client's answer takes two.
    server->Step(0);
    server->Step(0);
    ASSERT_EQ(SentTo(quick).size(), 1u);
    EXPECT_EQ(SentTo(quick)[0].answer.registers, std::vector<uint16_t>({77}));
    EXPECT_TRUE(SentTo(slow).empty());
    // Only the missing bytes are sent. An answer shows that the first four were kept between
    // steps.
    network.Send(slow, std::vector<uint8_t>(request.begin() + 4, request.end()));
    server->Step(0);
    EXPECT_EQ(SentTo(slow).size(), 1u);
    EXPECT_EQ(server->clients(), 2u);
    EXPECT_EQ(cache.Counters().clients, 2);
}

TEST_F(Serving, TheCapAndTheAllowList) {
    ListenSettings listen;
    listen.max_clients = 2;
    // The prefix counts the bits of a 128-bit address whose last 32 are the IPv4 part, so an IPv4
    // /8 is 96 + 8 = 104.
    listen.allow = {{IpAddress::V4(0x7F000000), 96 + 8}};  // 127.0.0.0/8
    Start(listen);
    // The order of connecting decides who gets in: a takes the first slot, the outsider is refused
    // without using one, b takes the second and c finds 2 of 2 in use.
    const SocketHandle a = network.Connect(0x7F000001);
    const SocketHandle outsider = network.Connect(0x0A000001);
    const SocketHandle b = network.Connect(0x7F000002);
    const SocketHandle c = network.Connect(0x7F000003);
    server->Step(0);
    EXPECT_FALSE(network.At(a).closed);
    EXPECT_FALSE(network.At(b).closed);
    EXPECT_TRUE(network.At(outsider).closed);
    EXPECT_TRUE(network.At(c).closed);
    EXPECT_TRUE(log.Has("client", "refused 10.0.0.1:"));
    EXPECT_TRUE(log.Has("client", "not in the allow-list"));
    EXPECT_TRUE(log.Has("client", "2 clients are connected, the most allowed"));
    EXPECT_EQ(server->clients(), 2u);
}

TEST_F(Serving, IdleClientsAndBytesThatAreNoModbusAreDropped) {
    ListenSettings listen;
    listen.idle_ms = 60000;
    Start(listen);
    const SocketHandle idle = network.Connect();
    const SocketHandle web = network.Connect();
    const SocketHandle gone = network.Connect();
    server->Step(0);
    // Read as a Modbus TCP header, "GE" is the transaction and "T " the protocol id, 0x5420, where
    // Modbus has 0.
    const std::string get = "GET / HTTP/1.0\r\n\r\n";
    network.Send(web, std::vector<uint8_t>(get.begin(), get.end()));
    network.At(gone).peer_closed = true;
    server->Step(0);
    EXPECT_TRUE(network.At(web).closed);
    EXPECT_TRUE(log.Has("client", "not Modbus TCP: protocol id"));
    EXPECT_TRUE(network.At(gone).closed);
    EXPECT_TRUE(log.Has("client", "closed by the client"));
    EXPECT_FALSE(network.At(idle).closed);
    // One past the limit of 60000 ms. The clock has stood still since the client connected, so the
    // log names exactly 60001.
    clock.now += 60001;
    server->Step(0);
    EXPECT_TRUE(network.At(idle).closed);
    EXPECT_TRUE(log.Has("client", "idle for 60001 ms"));
    EXPECT_EQ(server->clients(), 0u);
}

// Clients that trickle bytes (a byte now and then, never a whole request) as many as the cap, from one
// host: they get only that host's share of the slots, lose them once their request is overdue, and a
// probe from another host is answered throughout.
TEST_F(Serving, SlowClientsDoNotLockOthersOut) {
    ListenSettings listen;
    listen.max_clients = 4;
    listen.per_address = 2;
    listen.request_ms = 5000;
    Start(listen);
    const uint32_t slow_host = 0x7F000002;
    std::vector<SocketHandle> slow;
    // Four connections would fill the cap of 4, but per_address lets in only the first two, which
    // leaves two slots for other hosts.
    for (int k = 0; k < 4; ++k) {
        slow.push_back(network.Connect(slow_host));
    }
    server->Step(0);
    EXPECT_FALSE(network.At(slow[1]).closed);
    EXPECT_TRUE(network.At(slow[2]).closed);
    EXPECT_TRUE(log.Has("client", "2 connections from 127.0.0.2 already, the most one address may hold"));
    const std::vector<uint8_t> request = Bytes(Request(5, ReadPdu(4, 0, 1)));
    const SocketHandle probe = network.Connect(0x7F000001);
    // Each slow client sends one byte a second, six of the request's twelve by the end. At second
    // 5 the request is exactly 5000 ms old and still allowed; the clock then moves on to 6000 ms,
    // which is over the limit.
    for (int second = 0; second <= 5; ++second) {
        for (const SocketHandle s : {slow[0], slow[1]}) {
            network.Send(s, {request[static_cast<std::size_t>(second)]});
        }
        network.Send(probe, request);
        server->Step(0);
        server->Step(0);
        EXPECT_EQ(SentTo(probe).size(), static_cast<std::size_t>(second + 1)) << second << " s";
        EXPECT_FALSE(network.At(slow[0]).closed) << second << " s";
        clock.now += 1000;
    }
    server->Step(0);  // 6 s after their first byte
    EXPECT_TRUE(network.At(slow[0]).closed);
    EXPECT_TRUE(network.At(slow[1]).closed);
    EXPECT_TRUE(log.Has("client", "a request begun 6000 ms ago is not whole (the most is 5000 ms)"));
    EXPECT_TRUE(SentTo(slow[0]).empty());
    // The host's share must be free again once its overdue clients are dropped, or it would stay
    // locked out.
    const SocketHandle again = network.Connect(slow_host);
    server->Step(0);
    EXPECT_FALSE(network.At(again).closed);
}

// A function code with the exception bit set ends the connection: nothing is sent back, not even to the
// requests behind it, for a reply to it could pass for data. Every code of the byte.
TEST_F(Serving, AFunctionCodeWithTheHighBitClosesTheConnection) {
    Start();
    for (int code = 0; code <= 0xFF; ++code) {
        const SocketHandle c = network.Connect();
        std::vector<uint8_t> bytes = Bytes(Request(5, {static_cast<uint8_t>(code), 0, 0, 0, 1}));
        // A valid read with transaction 2, sent in the same bytes, shows whether the server goes
        // on past the first request.
        const std::vector<uint8_t> then = Bytes(Request(5, ReadPdu(4, 0, 1), 2));
        bytes.insert(bytes.end(), then.begin(), then.end());
        network.Send(c, bytes);
        server->Step(0);
        server->Step(0);
        // Below 0x80 both requests are answered. That holds for code 5 too, at once and without
        // waiting for a driver: its value here is 0x0001, not the 0xFF00 that Writing sends to ask
        // for a start.
        if (code >= 0x80) {
            EXPECT_TRUE(network.At(c).closed) << code;
            EXPECT_TRUE(SentTo(c).empty()) << code;
        } else {
            EXPECT_FALSE(network.At(c).closed) << code;
            EXPECT_EQ(SentTo(c).size(), 2u) << code;
        }
        // Ends this round's client, so that 256 connections do not add up against the limits.
        network.At(c).peer_closed = true;
        server->Step(0);
    }
    EXPECT_TRUE(log.Has("client", "function code 0x84 has the exception bit set: no request"));
}

TEST_F(Serving, ClientsThatClosedFreeTheirSlotsForTheNext) {
    ListenSettings listen;
    listen.max_clients = 2;
    listen.per_address = 2;
    Start(listen);
    const SocketHandle a = network.Connect();
    const SocketHandle b = network.Connect();
    server->Step(0);
    // Both the cap and the host's share are used up, so next gets in only if the server drops
    // closed clients before it judges new ones.
    network.At(a).peer_closed = true;
    network.At(b).peer_closed = true;
    const SocketHandle next = network.Connect();  // in the same step as the closes
    server->Step(0);
    EXPECT_FALSE(network.At(next).closed);
    EXPECT_EQ(server->clients(), 1u);
}

TEST_F(Serving, AClientGoneBeforeItIsTakenLetsTheNextIn) {
    Start();
    // One accept fails in the fake. The server must log that and still go on to next within the
    // same step.
    network.gone_next = 1;
    const SocketHandle next = network.Connect();
    server->Step(0);
    EXPECT_TRUE(log.Has("client", "accepting a client failed"));
    EXPECT_FALSE(network.At(next).closed);
    EXPECT_EQ(server->clients(), 1u);
}

TEST_F(Serving, APortTakenIsSaid) {
    network.listen_refusal = "cannot listen on 127.0.0.1:502 (bind): WSAEADDRINUSE (10048)";
    // Built here and not by the fixture's Start, which asserts an empty text. The network's
    // refusal must come back unchanged.
    Server refused(network, replier, cache, writes, log, {}, {}, clock.Function());
    EXPECT_EQ(refused.Start(), network.listen_refusal);
}

class Writing : public Serving {
  protected:
    void SetUp() override {
        Start();
        client = network.Connect();
        // Function 5 writes a single coil: address 0, value 0xFF00 for on. The 9 is the
        // transaction, which the reply must carry back.
        network.Send(client, Bytes(Request(5, {5, 0, 0, 0xFF, 0}, 9)));
        server->Step(0);                      // accepts
        server->Step(0);                      // reads
        ASSERT_TRUE(SentTo(client).empty());  // not before the driver is done
        ASSERT_TRUE(log.Has("write", "start asked by 127.0.0.1:"));
    }
    SocketHandle client = 0;
};

TEST_F(Writing, AnAcknowledgedStartIsAnsweredAsDone) {
    const std::optional<WriteOrder> order = writes.Take(clock.now);
    ASSERT_TRUE(order);
    EXPECT_EQ(order->panel, 5);
    EXPECT_TRUE(order->start);
    // Finish only records the result; the client gets its answer in the server's next step.
    writes.Finish(*order, {WriteResult::ACKNOWLEDGED, "", false});
    server->Step(0);
    ASSERT_EQ(SentTo(client).size(), 1u);
    EXPECT_EQ(SentTo(client)[0].answer.kind, Answer::Kind::WRITE);
    EXPECT_EQ(SentTo(client)[0].request.transaction, 9);
}

TEST_F(Writing, ARefusedStartIsADeviceFailure) {
    const std::optional<WriteOrder> order = writes.Take(clock.now);
    ASSERT_TRUE(order);
    writes.Finish(*order,
                  {WriteResult::REFUSED, "refused by the panel (it obeys only in remote mode)", false});
    server->Step(0);
    ASSERT_EQ(SentTo(client).size(), 1u);
    EXPECT_EQ(SentTo(client)[0].answer.exception, DEVICE_FAILURE);
}

TEST_F(Writing, AStartNotTakenByItsDeadlineIsNeverSent) {
    clock.now += 800;
    server->Step(0);
    ASSERT_EQ(SentTo(client).size(), 1u);
    // Busy, because the start never left the queue. One already taken by the driver gets
    // DEVICE_FAILURE instead, for the panel may still obey it.
    EXPECT_EQ(SentTo(client)[0].answer.exception, DEVICE_BUSY);
    // A late Take must find nothing, or the panel would start after its client was told that it
    // had not.
    EXPECT_FALSE(writes.Take(clock.now));
    EXPECT_TRUE(log.Has("write", "not sent"));
}

TEST_F(Writing, TheDriverDoesNotTakeAStartPastItsDeadline) {
    clock.now += 800;
    // Take has to check the deadline against the time it is given, as no step has yet removed the
    // order.
    EXPECT_FALSE(writes.Take(clock.now));  // before the server saw the deadline pass
    server->Step(0);
    ASSERT_EQ(SentTo(client).size(), 1u);
    EXPECT_EQ(SentTo(client)[0].answer.exception, DEVICE_BUSY);
}

TEST_F(Writing, AStartStillOnTheLineAtItsDeadlineIsAnsweredOnce) {
    const std::optional<WriteOrder> order = writes.Take(clock.now);
    ASSERT_TRUE(order);
    clock.now += 800;
    server->Step(0);
    ASSERT_EQ(SentTo(client).size(), 1u);
    EXPECT_EQ(SentTo(client)[0].answer.exception, DEVICE_FAILURE);
    EXPECT_TRUE(log.Has("write", "may be obeyed"));
    // The driver's late result must be dropped: the request has had its one reply, and a second
    // would answer nothing the client still asks.
    writes.Finish(*order, {WriteResult::ACKNOWLEDGED, "", false});
    server->Step(0);
    EXPECT_EQ(SentTo(client).size(), 1u);
}

}  // namespace
}  // namespace zorfr::gateway::test
