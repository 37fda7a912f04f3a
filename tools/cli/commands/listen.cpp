// listen: the line between another host and its panels, heard through a tap and never written to. Each
// request of the host's is decoded and judged as zorfr-cli judges its own readings, so an engineer sees what
// the host was given and whether it could be trusted.
#include <memory>
#include <utility>

#include "tools/capture/pcapng.h"
#include "tools/cli/commands/entries.h"
#include "tools/cli/commands/support.h"
#include "tools/cli/listen/decoder.h"
#include "tools/cli/listen/listen_report.h"
#include "tools/cli/output/times.h"
#include "tools/common/cli11_adapter.h"
#include "tools/common/values.h"

namespace zorfr::cli::command {
namespace {

using listen::Side;

constexpr std::size_t READ_MOST = 4096;
// Between looks at the ports when none had anything: the timing of what is heard is this fine.
constexpr int32_t LOOK_MS = 1;
// The live table is drawn again at most this often.
constexpr double REDRAW_MS = 250;
// 31 days are 2,678,400 seconds, which fits 32 bits; the same span in milliseconds would not, so
// Listen multiplies it as a double.
constexpr int32_t MOST_SECONDS = 31 * 24 * 3600;
constexpr int32_t MOST_IDLE_MS = 3600000;

// One receive port of the tap and the direction heard on it. OpenTaps first lists these with a
// null port, then opens each; the vector it returns holds only open ones.
struct TapPort {
    Side side;
    std::string device;
    std::unique_ptr<doctor::Port> port;
};

std::string LineText(const LineReport& line) {
    return LineName(line.line.baud, line.line.data_bits, line.line.parity, line.line.stop_bits);
}

std::string SideName(Side side) {
    return side == Side::HOST ? "host side" : side == Side::PANEL ? "panel side" : "both directions";
}

// The listener's output: a line per request, or the live table on a console; the summary at the end.
class Shower {
  public:
    Shower(Context& context, std::string heading) : context_(context), heading_(std::move(heading)) {}

    // The request is tallied first, whatever the output form, so that the table and the summary
    // include it. It must have at least one try, as the first one dates it.
    void Show(const listen::HostRequest& request, double now_ms) {
        tally_.Add(request);
        Terminal& terminal = context_.terminal;
        // Request times are on the port's clock, so the wall time is found by going back from now:
        // a first try sent at 5000 and shown at 5200 began 200 ms before the terminal's present
        // time.
        const WallTime began = listen::Before(terminal.Now(), now_ms - request.tries.front().sent_ms);
        if (context_.options.output.json) {
            terminal.Out(listen::RequestJson(request, IsoTime(began)));
        } else if (!terminal.OutputIsConsole()) {
            // A request that comes too soon after the last drawing is only tallied; it appears
            // with the next drawing or in End.
            terminal.Out(listen::RequestText(request, TextTime(began)));
        } else if (now_ms - drawn_ms_ >= REDRAW_MS) {
            Draw(now_ms);
        }
    }

    void End(const listen::Evident& evident, double now_ms) {
        if (context_.options.output.json) {
            context_.terminal.Out(listen::SummaryJson(tally_, evident));
            return;
        }
        // Draws once more without regard to the interval, since the last requests may have been
        // tallied but not yet shown.
        if (context_.terminal.OutputIsConsole()) {
            Draw(now_ms);
        }
        context_.terminal.Out(listen::SummaryText(tally_, evident));
    }

  private:
    void Draw(double now_ms) {
        Terminal& terminal = context_.terminal;
        // The window's size is asked for at each drawing, so the table follows a resized console.
        terminal.Redraw(
            listen::ListenTable(tally_, heading_, {terminal.OutputWidth(), terminal.OutputHeight()}));
        drawn_ms_ = now_ms;
    }

    Context& context_;
    std::string heading_;
    listen::Tally tally_;
    // Starts one interval in the past, so that even a request at time 0 is drawn at once: 0 -
    // (-250) reaches 250.
    double drawn_ms_ = -REDRAW_MS;
};

// Settles which ports make up the tap, then opens them. On failure it has already reported the
// reason, sets status and returns nothing; on success status is left as it was.
std::optional<std::vector<TapPort>> OpenTaps(Context& context, const LineReport& line, int& status) {
    const ListenOptions& o = context.options.listen;
    std::vector<TapPort> taps;
    // The two-port options win over -p, and naming just one of them is a usage error and does not
    // fall back to -p.
    if (!o.host_side.empty() || !o.panel_side.empty()) {
        if (o.host_side.empty() || o.panel_side.empty()) {
            status = Fail(context, EXIT_USAGE, "a tap of two ports needs both --host-side and --panel-side");
            return std::nullopt;
        }
        // The host side goes first: the capture numbers its interfaces in this order, and Listen
        // relies on host 0, panel 1.
        taps.push_back({Side::HOST, o.host_side, nullptr});
        taps.push_back({Side::PANEL, o.panel_side, nullptr});
    } else if (!line.port.empty()) {
        taps.push_back({Side::MERGED, line.port, nullptr});
    } else {
        status = Fail(context, EXIT_USAGE,
                      "listen needs a tap: --host-side COMn --panel-side COMm, or -p COMn where both directions "
                      "arrive on one port");
        return std::nullopt;
    }
    if (!context.open_tap) {
        status = Fail(context, EXIT_FAILED, "listen has no ports here");
        return std::nullopt;
    }
    // Every port gets the same line settings and differs only in its device. If the second one
    // fails to open, returning destroys the list and with it the first port.
    for (TapPort& tap : taps) {
        doctor::PortSettings settings = PortOf(line);
        settings.device = tap.device;
        doctor::OpenResult opened = context.open_tap(settings);
        if (const doctor::OpenFailure* failure = std::get_if<doctor::OpenFailure>(&opened)) {
            const doctor::OpenWhy why = doctor::WhyNotOpened(settings, *failure);
            status = Fail(context, EXIT_FAILED, why.what + "; " + why.todo);
            return std::nullopt;
        }
        tap.port = std::move(std::get<std::unique_ptr<doctor::Port>>(opened));
    }
    return taps;
}

// Gives, for example, "COM5 (host side) and COM6 (panel side)", then a comma and the line
// settings.
std::string Describe(const std::vector<TapPort>& taps, const LineReport& line) {
    std::string text;
    for (const TapPort& tap : taps) {
        text += (text.empty() ? "" : " and ") + tap.device + " (" + SideName(tap.side) + ")";
    }
    return text + ", " + LineText(line);
}

// Interfaces are declared in the order of taps, and that position is the number Listen later gives
// to Add. A merged port is declared as both directions, as its bytes cannot be told apart by port.
Result<std::unique_ptr<capture::Writer>> OpenCapture(const std::string& path, const std::vector<TapPort>& taps,
                                                     const std::string& settings) {
    std::vector<capture::Interface> interfaces;
    for (const TapPort& tap : taps) {
        interfaces.push_back({tap.device + " " + SideName(tap.side),
                              tap.side == Side::HOST    ? capture::Direction::HOST_TO_PANEL
                              : tap.side == Side::PANEL ? capture::Direction::PANEL_TO_HOST
                                                        : capture::Direction::BOTH});
    }
    return capture::Writer::Open(path, "zorfr line " + settings + ", heard by zorfr-cli listen", interfaces);
}

// Opens the tap and, if asked, the capture file, then loops: read the ports, record the bytes,
// feed the decoder, show the requests it completes. After the loop come the flush, the summary and
// the closing of the capture, in that order.
int Listen(Context& context) {
    const LineReport line = LineOf(context);
    int status = EXIT_DONE;
    std::optional<std::vector<TapPort>> taps = OpenTaps(context, line, status);
    if (!taps) {
        return status;
    }
    const std::string described = Describe(*taps, line);
    std::unique_ptr<capture::Writer> capture;
    const ListenOptions& o = context.options.listen;
    // The capture file is opened only after the ports, so a tap that cannot be opened does not
    // touch the file.
    if (!context.options.trace.capture.empty()) {
        Result<std::unique_ptr<capture::Writer>> opened = OpenCapture(context.options.trace.capture, *taps, LineText(line));
        if (!opened) {
            return Fail(context, EXIT_FAILED, opened.error());
        }
        capture = std::move(*opened);
    }
    listen::DecoderSettings settings;
    // Only a timeout that someone set is passed on. The tool's default says nothing about the
    // other host, so in that case the decoder keeps its own setting.
    if (context.options.settings.timeout_ms.value && context.options.settings.timeout_ms.origin.source != Source::DEFAULT) {
        settings.timeout_ms = line.timeout_ms;
    }
    if (context.options.late_horizon_ms) {
        settings.horizon_ms = *context.options.late_horizon_ms;
    }
    listen::Decoder decoder(settings);
    Shower shower(context, "listening on " + described);
    context.terminal.Err("zorfr-cli: listening on " + described + " (receive only; Ctrl-C ends)\n");
    // One clock stamps the bytes of both ports, so that a request and its reply can be compared in
    // time. The reference holds because taps is not changed after this.
    doctor::Port& clock = *taps->front().port;
    const double started = clock.Now();
    // Negative until the first byte is heard, which keeps --idle-end from ending the run before
    // there was traffic.
    double last_heard = -1;
    for (;;) {
        bool heard = false;
        for (TapPort& tap : *taps) {
            const std::string bytes = tap.port->Read(READ_MOST, 0);
            if (bytes.empty()) {
                continue;
            }
            // Taken after the read, so it tells when the bytes were picked up, which can be
            // slightly later than they arrived.
            const double now = clock.Now();
            heard = true;
            last_heard = now;
            if (capture) {
                // The interface numbers follow the order of taps: the panel side is 1, the host
                // side or a single merged port is 0.
                capture->Add(tap.side == Side::PANEL ? 1 : 0, now, bytes);
            }
            // One piece of input may complete no request or several; bytes of an unfinished one
            // stay with the decoder.
            for (const listen::HostRequest& request : decoder.Feed({now, tap.side, bytes})) {
                shower.Show(request, now);
            }
        }
        const double now = clock.Now();
        // With --seconds 5 the loop ends once 5000 ms have passed since the ports were opened and
        // listening began.
        const bool timed_out = o.seconds && now - started >= *o.seconds * 1000.0;
        const bool idle = o.idle_end_ms && last_heard >= 0 && now - last_heard >= *o.idle_end_ms;
        if (timed_out || idle || context.terminal.Interrupted()) {
            break;
        }
        // The pause comes only after a round in which no port had bytes, so a busy line is read
        // again at once. A wait that returns false ends the listening too.
        if (!heard && !context.terminal.Wait(LOOK_MS)) {
            break;
        }
    }
    // Requests still open when the loop ends are brought out and tallied here, before the summary
    // is made from the tally.
    const double now = clock.Now();
    for (const listen::HostRequest& request : decoder.Flush(now)) {
        shower.Show(request, now);
    }
    std::size_t junk = 0;
    for (const listen::HostJunk& j : decoder.HostJunkSeen()) {
        junk += j.bytes.size();
    }
    // The decoder is asked for the timeout and tries only after the flush, when it has been given
    // everything heard.
    shower.End({decoder.EvidentTimeoutMs(), decoder.MostTries(), junk}, now);
    if (capture) {
        // A capture that cannot be finished makes the command fail even though the summary is
        // already printed, and this outranks the interrupted status.
        if (Refusal refusal = capture->Close()) {
            return Fail(context, EXIT_FAILED, *refusal);
        }
    }
    // Running out of time or falling idle is a normal end; only an interrupt changes the status.
    return context.terminal.Interrupted() ? EXIT_INTERRUPTED : EXIT_DONE;
}

// The callbacks keep a reference to options and store into it when CLI11 runs them, so options
// must outlive the app. Whether both sides of the tap were named is checked later, in OpenTaps, as
// each callback sees only its own value.
void DefineListenOptions(CLI::App& command, Options& options) {
    AddValue(command, "--host-side", "PORT", "the tap's port on the pair the host sends on (with --panel-side)",
             [&options](std::string_view what, const std::string& value) {
                 return Store(ParsePort(what, value), options.listen.host_side);
             });
    AddValue(command, "--panel-side", "PORT", "the tap's port on the pair the panels answer on",
             [&options](std::string_view what, const std::string& value) {
                 return Store(ParsePort(what, value), options.listen.panel_side);
             });
    // Left unset, seconds sets no limit; the lowest accepted value is 1, so 0 is not a way to say
    // "forever".
    AddValue(command, "--seconds", "N", "stop after N seconds (default: until Ctrl-C)",
             [&options](std::string_view what, const std::string& value) {
                 return Store(ParseNumber(what, value, 1, MOST_SECONDS), options.listen.seconds);
             });
    AddValue(command, "--idle-end", "MS", "stop once the line has been quiet for MS after traffic",
             [&options](std::string_view what, const std::string& value) {
                 return Store(ParseNumber(what, value, 1, MOST_IDLE_MS), options.listen.idle_end_ms);
             });
}

}  // namespace

extern const CommandInfo LISTEN = {
    Command::LISTEN,
    Arity::NONE,
    false,
    "hear another host's line through a tap, never sending, and judge it",
    "Listens to the line between another host (the plant's SCADA with zorfr.dll) and its panels\n"
    "through a tap: --host-side and --panel-side for a tap with one receive port per pair, or -p for\n"
    "one port where both directions arrive. Nothing is ever written to these ports. Each request of\n"
    "the host's is shown with its tries, the time to its reply, the value the host's driver stored\n"
    "and whether it could be trusted (good, suspect, failed), with what was wrong on the line. -t\n"
    "gives the host's reply timeout when it is known; otherwise the one its retries show is used.\n"
    "The summary at the end says the host's evident timeout and tries. --capture FILE.pcapng keeps\n"
    "what was heard for Wireshark (wireshark/zorfr.lua), --json gives a line per request. The tap's\n"
    "wiring: docs/listen.txt of the package.\n",
    DefineListenOptions,
    Listen};

}  // namespace zorfr::cli::command
