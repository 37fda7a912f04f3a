/*
 * Builds the outputs a poll feeds and picks how the screen looks. OpenSinks runs before the port
 * is opened and puts the screen first, then the CSV log and the trend file when the options name
 * them. After each finished round, Poll hands the same PollRound to every sink in that order; End
 * follows once, after the port is closed. Progress can come in between, while a round is still
 * being read.
 */
#include "tools/cli/commands/poll_sinks.h"

#include "tools/cli/output/csv.h"
#include "tools/cli/output/json.h"
#include "tools/cli/output/poll_table.h"
#include "tools/cli/output/svg.h"
#include "tools/cli/output/plain_text.h"
#include "tools/cli/poll/log_file.h"

namespace zorfr::cli {
namespace {

// Until the poll ends, its trend file says why it holds no chart yet.
constexpr char PLACEHOLDER_SVG[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"640\" height=\"40\">"
    "<text x=\"8\" y=\"24\" font-family=\"sans-serif\" font-size=\"13\">zorfr-cli poll is running, or "
    "ended before it could draw its trend: see its CSV log</text></svg>\n";

class Screen : public PollSink {
  public:
    Screen(Context& context, Look look, LineReport line)
        : context_(context), look_(look), line_(std::move(line)) {}

    // Poll has already counted the round when it gets here, so the first one arrives as 1, not 0.
    void Round(const PollRound& round, int status, const std::vector<std::string>& log) override {
        Terminal& terminal = context_.terminal;
        switch (look_) {
            case Look::JSON:
                terminal.Out(PollJson(round, status, log));
                break;
            case Look::LIVE:
                terminal.Redraw(PollTable(round, line_, {terminal.OutputWidth(), terminal.OutputHeight()}));
                break;
            case Look::LINES:
                // Counting from 1, the header comes before round 1 and again before round
                // ROWS_PER_HEADER + 1.
                if ((round.round - 1) % ROWS_PER_HEADER == 0) {
                    terminal.Out(PollHeader(round.gates));
                }
                terminal.Out(PollRow(round));
                break;
            case Look::NONE:
                break;
        }
    }

    // Redraws the whole table in mid-round, so that `under_way` shows at once; the other looks
    // print finished rounds only.
    void Progress(const PollRound& round) override {
        if (look_ == Look::LIVE) {
            Terminal& terminal = context_.terminal;
            terminal.Redraw(PollTable(round, line_, {terminal.OutputWidth(), terminal.OutputHeight()}));
        }
    }

  private:
    Context& context_;
    Look look_;
    LineReport line_;
};

class Csv : public PollSink {
  public:
    Csv(Terminal& terminal, std::unique_ptr<LogFile> file) : terminal_(terminal), file_(std::move(file)) {}

    void Round(const PollRound& round, int, const std::vector<std::string>&) override {
        // The header goes out in one write with the first row, so a poll stopped before its first
        // round ends logs neither.
        const std::string text = (round.round == 1 ? CsvHeader(round.gates) : "") + CsvRow(round);
        // A failed write is reported once, but later rounds still try to write.
        if (!file_->Write(text) && !warned_) {
            terminal_.Err("zorfr-cli: cannot write to " + file_->name() + " (the poll goes on)\n");
            warned_ = true;
        }
    }

  private:
    Terminal& terminal_;
    std::unique_ptr<LogFile> file_;
    bool warned_ = false;
};

class Plot : public PollSink {
  public:
    Plot(Context& context, std::string path) : context_(context), path_(std::move(path)) {}

    // Nothing to keep here: Poll gathers the trend itself and passes it to End.
    void Round(const PollRound&, int, const std::vector<std::string>&) override {}

    void End(const PollTrend& trend) override {
        // Opens the path a second time; the handle that wrote the placeholder was released when
        // OpenSinks returned. A failure here is only reported, as Poll has settled its status by
        // then.
        Result<std::unique_ptr<LogFile>> file = CreateLogFile(path_);
        if (!file || !(*file)->Write(TrendSvg(trend))) {
            context_.terminal.Err("zorfr-cli: " + (file ? "cannot write to " + path_ : file.error()) + "\n");
        } else if (!context_.options.output.quiet) {
            const std::size_t rounds = trend.elapsed_ms.size();
            context_.terminal.Err("zorfr-cli: the trend of " + std::to_string(rounds) +
                                  (rounds == 1 ? " round" : " rounds") + " is in " + path_ + "\n");
        }
    }

  private:
    Context& context_;
    std::string path_;
};

}  // namespace

Look LookOf(const Context& context) {
    // Tested first, so `--csv -` together with --json gives Look::NONE: rows and JSON would
    // otherwise mix on standard output.
    if (context.options.poll.csv == "-") {
        return Look::NONE;
    }
    if (context.options.output.json) {
        return Look::JSON;
    }
    return context.terminal.OutputIsConsole() ? Look::LIVE : Look::LINES;
}

std::optional<PollSinks> OpenSinks(Context& context, const LineReport& line) {
    const PollOptions& options = context.options.poll;
    PollSinks sinks;
    sinks.push_back(std::make_unique<Screen>(context, LookOf(context), line));
    if (!options.csv.empty()) {
        // Both arms must have one type, hence the explicit Result around standard output.
        Result<std::unique_ptr<LogFile>> file =
            options.csv == "-" ? Result<std::unique_ptr<LogFile>>(StandardOutput(context.terminal))
                               : CreateLogFile(options.csv);
        if (!file) {
            command::Fail(context, EXIT_FAILED, file.error());
            return std::nullopt;
        }
        sinks.push_back(std::make_unique<Csv>(context.terminal, std::move(*file)));
    }
    if (!options.plot.empty()) {
        Result<std::unique_ptr<LogFile>> file = CreateLogFile(options.plot);
        // Writing the placeholder also proves the path can be written before any gate is read.
        if (!file || !(*file)->Write(PLACEHOLDER_SVG)) {
            command::Fail(context, EXIT_FAILED, file ? "cannot write to " + options.plot : file.error());
            return std::nullopt;
        }
        sinks.push_back(std::make_unique<Plot>(context, options.plot));
    }
    return sinks;
}

}  // namespace zorfr::cli
