// What listen and the replay take from outside: a capture file, and a tapped line's bytes. Input: a capture
// is parsed, and what parses is written again and reads back the same; then the same bytes are heard as a
// line, each 0xFF starting a new read (the byte after it: its side and how many ms passed), and every
// request decoded from them has at most the driver's tries, each in the order heard.
#include <cstdint>
#include <string>
#include <string_view>

#include "panel/commands.h"
#include "tests/support/fuzz/check.h"
#include "tools/capture/pcapng.h"
#include "tools/cli/listen/decoder.h"

namespace {

using namespace zorfr;
using fuzz::Check;

void CheckCapture(std::string_view bytes) {
    const capture::Result<capture::Capture> parsed = capture::ParseCapture(bytes);
    if (!parsed) {
        return;
    }
    const capture::Result<capture::Capture> again = capture::ParseCapture(capture::FormatCapture(*parsed));
    Check(static_cast<bool>(again) && again->packets.size() == parsed->packets.size());
    for (std::size_t i = 0; i < parsed->packets.size(); ++i) {
        Check(again->packets[i].bytes == parsed->packets[i].bytes);
        Check(again->packets[i].time_us == parsed->packets[i].time_us);
    }
}

void CheckRequests(const std::vector<cli::listen::HostRequest>& requests) {
    for (const cli::listen::HostRequest& r : requests) {
        Check(!r.tries.empty() && r.tries.size() <= static_cast<std::size_t>(EXCHANGE_ATTEMPTS));
        for (std::size_t t = 1; t < r.tries.size(); ++t) {
            Check(r.tries[t].sent_ms >= r.tries[t - 1].sent_ms);
        }
    }
}

void CheckLine(std::string_view bytes) {
    cli::listen::Decoder decoder({.timeout_ms = 200});
    double now = 0;
    cli::listen::Side side = cli::listen::Side::HOST;
    std::string read;
    const auto feed = [&] {
        if (!read.empty()) {
            CheckRequests(decoder.Feed({now, side, read}));
            read.clear();
        }
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) == 0xFF && i + 1 < bytes.size()) {
            feed();
            const auto control = static_cast<unsigned char>(bytes[++i]);
            side = static_cast<cli::listen::Side>(control % 3);
            now += control / 3;
            continue;
        }
        read += bytes[i];
    }
    feed();
    CheckRequests(decoder.Flush(now + 10000));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckCapture(bytes);
    CheckLine(bytes);
    return 0;
}
