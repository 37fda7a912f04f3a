#include "tests/support/line_peer.h"

#include "tests/support/lines.h"

namespace zorfr::test {
namespace {

// Long enough for the pty relay to pass on what was written before; short, as most requests send nothing.
constexpr DWORD QUIET_MS = 150;
constexpr int QUIET_READS = 14;  // how many quiet periods Read waits for the rest of what it wants

}  // namespace

LinePeer::LinePeer(int line) : port_(LineVariable(line, "PEER_COM"), QUIET_MS) {}

void LinePeer::Write(const std::string& bytes) {
    port_.Write(bytes);
}

std::string LinePeer::Read(size_t count) {
    std::string got;
    for (int quiet = 0; quiet < QUIET_READS && got.size() < count;) {
        const std::string more = port_.ReadSome(count - got.size());
        got += more;
        quiet += more.empty() ? 1 : 0;
    }
    return got;
}

std::string LinePeer::Collect() {
    std::string got;
    for (std::string more = port_.ReadSome(512); !more.empty(); more = port_.ReadSome(512)) {
        got += more;
    }
    return got;
}

std::string LinePeer::Answer(size_t length, const std::string& reply) {
    const std::string command = Read(length);
    Write(reply);
    return command;
}

}  // namespace zorfr::test
