// Line captures as pcapng: what is written reads back whole, and a file that is no capture of the line is
// refused with why.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/capture/pcapng.h"

namespace zorfr::capture {
namespace {

// Each packet holds interface index, time in microseconds, direction and bytes. The last one
// contains a NUL, so its length of 4 is given explicitly; without it the string would end after
// two bytes.
Capture Sample() {
    Capture c;
    c.comment = "zorfr line 9600 8E1";
    c.interfaces = {{"COM7 host side", Direction::HOST_TO_PANEL}, {"COM8 panel side", Direction::PANEL_TO_HOST}};
    c.packets = {{0, 1700000000000000, Direction::HOST_TO_PANEL, "#05TS"},
                 {1, 1700000000012345, Direction::PANEL_TO_HOST, "-01"},
                 {1, 1700000000013000, Direction::PANEL_TO_HOST, std::string("5\r\0\xff", 4)}};
    return c;
}

TEST(Capture, WrittenLiveReadsBackWhole) {
    const std::string path = testing::TempDir() + "/capture_test.pcapng";
    const Capture sample = Sample();
    {
        Result<std::unique_ptr<Writer>> writer = Writer::Open(path, sample.comment, sample.interfaces);
        ASSERT_TRUE(writer) << writer.error();
        (*writer)->Add(0, 0, "#05TS");
        (*writer)->Add(1, 12.345, "-015\r");
        // Close returns an error if there is one, so false means success. The writer is also
        // destroyed at the end of this scope, before the file is read and removed.
        ASSERT_FALSE((*writer)->Close());
    }
    const Result<Capture> read = ReadCapture(path);
    // Removed before the result is checked, so a failed read does not leave the file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->comment, sample.comment);
    ASSERT_EQ(read->interfaces.size(), 2u);
    EXPECT_EQ(read->interfaces[1].name, "COM8 panel side");
    ASSERT_EQ(read->packets.size(), 2u);
    EXPECT_EQ(read->packets[1].bytes, "-015\r");
    EXPECT_EQ(read->packets[1].direction, Direction::PANEL_TO_HOST);
    // Add takes milliseconds and the capture stores microseconds: 12.345 becomes 12345. The
    // difference is compared, not the absolute times.
    EXPECT_EQ(read->packets[1].time_us - read->packets[0].time_us, 12345);
}

TEST(Capture, FormattedReadsBackAsItWas) {
    const Capture sample = Sample();
    const Result<Capture> read = ParseCapture(FormatCapture(sample));
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->packets.size(), sample.packets.size());
    for (std::size_t i = 0; i < sample.packets.size(); ++i) {
        EXPECT_EQ(read->packets[i].bytes, sample.packets[i].bytes);
        EXPECT_EQ(read->packets[i].time_us, sample.packets[i].time_us);
        EXPECT_EQ(read->packets[i].iface, sample.packets[i].iface);
    }
}

TEST(Capture, RefusesWhatIsNoLineCapture) {
    const std::string good = FormatCapture(Sample());
    std::string other_link = good;
    // The first iface block's link type follows the section (its length is at byte 4).
    const uint32_t section = static_cast<unsigned char>(good[4]) | static_cast<unsigned char>(good[5]) << 8;
    // The block's type and length take four bytes each, so its link type begins 8 bytes in; 1 is
    // Ethernet.
    other_link[section + 8] = 1;
    // Each case must fail with its own message. Cutting three bytes damages the closing length of
    // the last block, while the Ethernet case leaves the block structure whole.
    const struct {
        const char* name;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"empty", "", "not a pcapng"},
        {"cut short", good.substr(0, good.size() - 3), "does not hold together"},
        {"ethernet", other_link, "link type 1"},
    };
    for (const auto& c : cases) {
        const Result<Capture> read = ParseCapture(c.bytes);
        ASSERT_FALSE(read) << c.name;
        EXPECT_NE(read.error().find(c.says), std::string::npos) << c.name << ": " << read.error();
    }
}

}  // namespace
}  // namespace zorfr::capture
