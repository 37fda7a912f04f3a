/*
 * Builds request records on a computed clock, so tests of the judgement need neither a line nor
 * real waiting. Request lays the attempts end to end, each purge starting where the previous
 * attempt's last read ended; After and Settle then amend the finished record, After counting from
 * the end time Request set. The screen builders overwrite parts of a blank screen in place, so
 * each replacement must keep the length or the fixed offsets behind it shift.
 */
#include "tests/support/line_script.h"

#include "tests/support/panel_screen.h"
#include "tools/judge/reply_shape.h"

namespace zorfr::test {
namespace {

constexpr double PAUSE_MS = 20;
constexpr double DRAIN_MS = 50;
constexpr std::size_t SCREEN_BYTES = 336;
constexpr std::size_t ROW_BYTES = 42;

trace::ReadRecord Read(double start, double end, std::size_t asked, std::string bytes, uint32_t timeout) {
    trace::ReadRecord read;
    read.start_ms = start;
    read.end_ms = end;
    read.asked = static_cast<uint32_t>(asked);
    read.bytes = std::move(bytes);
    read.timeout_ms = timeout;
    return read;
}

std::string BlankScreen() {
    std::string screen;
    while (screen.size() < SCREEN_BYTES) {
        screen += std::string(ROW_BYTES - 2, ' ') + "\r\n";
    }
    return screen;
}

}  // namespace

trace::LineEvent Event(trace::LineCall call, double start, double end, std::string bytes, uint32_t count) {
    trace::LineEvent e;
    e.call = call;
    e.start_ms = start;
    e.end_ms = end;
    e.bytes = std::move(bytes);
    e.count = count;
    e.timeout_ms = 1000;
    return e;
}

trace::RequestTrace Request(const Script& script) {
    trace::RequestTrace request;
    request.label = script.label;
    request.start_ms = script.start_ms;
    // A command without a known shape is taken to expect 5 bytes. This length decides whether a
    // reply counts as whole.
    const std::size_t length = judge::ShapeOf(script.command) ? judge::ShapeOf(script.command)->length : 5;
    double t = script.start_ms + PAUSE_MS;
    for (const Try& k : script.tries) {
        trace::Attempt a;
        a.number = static_cast<int>(request.attempts.size()) + 1;
        a.purge.checked = true;
        a.purge.at_ms = t;
        a.purge.waiting = static_cast<uint32_t>(k.discarded.size());
        if (!k.discarded.empty()) {
            a.purge.drains.push_back(Read(t, t + DRAIN_MS, 512, k.discarded, 50));
            t += DRAIN_MS;
        }
        a.sent = a.send_ok = true;
        a.sent_ms = t;
        a.command = script.command;
        const double timeout = script.timeout_ms;
        if (k.reply.size() >= length) {
            a.reads.push_back(Read(t, t + k.after_ms, length, k.reply, script.timeout_ms));
        } else {
            // With length 5, a 1000 ms timeout and the command at 20, "18" gives a read of 5
            // ending at 1020 and a read of 3 ending at 2020. An empty reply gets the first read
            // only.
            a.reads.push_back(Read(t, t + timeout, length, k.reply, script.timeout_ms));
            if (!k.reply.empty()) {
                a.reads.push_back(
                    Read(t + timeout, t + 2 * timeout, length - k.reply.size(), "", script.timeout_ms));
            }
        }
        t = a.reads.back().end_ms;
        request.attempts.push_back(a);
    }
    request.end_ms = t;
    return request;
}

void After(trace::RequestTrace& request, double ms, std::string bytes) {
    request.waited = true;
    request.after.push_back({request.end_ms + ms, std::move(bytes), 0});
}

void Settle(trace::RequestTrace& request) {
    request.waited = true;
    request.settled = true;
}

std::string SetpointScreen(const std::vector<std::string>& fields) {
    std::string screen = BlankScreen();
    screen.replace(0, 21, "ADJUSTABLE SET POINTS");
    return zorfr::test::panel_screen::WriteSetpoints(screen, fields);
}

std::string AnnunciatorScreen(const std::string& active, int page, const std::string& panel) {
    std::string screen = BlankScreen();
    // The heading fills 18 characters only with a one-digit page, as the panel below fills 8 only
    // with two characters.
    screen.replace(0, 18, "ANNUNCIATOR PAGE " + std::to_string(page));
    if (!panel.empty()) {
        screen.replace(30, 8, "PANEL " + panel);
    }
    for (std::size_t k = 0; k < active.size(); ++k) {
        // At most 6 positions fit: the sixth starts at 104 + 42 * 5 = 314, while a seventh would
        // start at 356, past the 336 bytes, and replace would throw.
        screen.replace(zorfr::test::panel_screen::AnnunciatorAt(k), 3, active[k] == '*' ? "***" : "---");
    }
    return screen;
}

}  // namespace zorfr::test
