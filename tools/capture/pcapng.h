// Captures of the line as pcapng files, which Wireshark opens (with the dissector in wireshark/ it decodes
// them): one interface per direction of the line (or one for both, where they arrive merged), a packet per
// piece as it arrived, with its time and direction, and a comment naming the line's settings. The link type
// is the first of the user range, which no other protocol claims. Read back too, for replaying a capture.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/result.h"

namespace zorfr::capture {

using tools::Failure;
using tools::Refusal;
using tools::Result;

constexpr uint16_t LINK_TYPE = 147;  // LINKTYPE_USER0

enum class Direction { HOST_TO_PANEL, PANEL_TO_HOST, BOTH };

struct Interface {
    std::string name;  // "COM7 host side"
    Direction direction;
};

class Writer {
  public:
    // Starts the file with its section (the comment) and the interfaces.
    static Result<std::unique_ptr<Writer>> Open(const std::string& path, const std::string& comment,
                                                const std::vector<Interface>& interfaces);
    // A piece that arrived `at_ms` after the capture began, on the interface numbered `iface`.
    void Add(std::size_t iface, double at_ms, std::string_view bytes);
    // Refused when a write failed.
    Refusal Close();

  private:
    Writer(std::ofstream file, std::vector<Interface> interfaces, int64_t start_us)
        : file_(std::move(file)), interfaces_(std::move(interfaces)), start_us_(start_us) {}

    std::ofstream file_;
    std::vector<Interface> interfaces_;
    int64_t start_us_;  // the wall clock when the capture began, in microseconds since 1970
};

struct Packet {
    std::size_t iface = 0;
    int64_t time_us = 0;  // since 1970
    Direction direction = Direction::BOTH;
    std::string bytes;
};

struct Capture {
    std::string comment;
    std::vector<Interface> interfaces;
    std::vector<Packet> packets;
};

// The file's first section; refused, with why, when it is no pcapng of this link type.
Result<Capture> ReadCapture(const std::string& path);
Result<Capture> ParseCapture(std::string_view bytes);
// The file's bytes, as Writer writes them: for a capture made other than live.
std::string FormatCapture(const Capture& capture);

}  // namespace zorfr::capture
