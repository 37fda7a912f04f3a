/*
 * Writes one part's figures as lines of text and adds such a file back into a Figures. ForEach is
 * the shared list of names: SaveFigures walks it to write the numbers, and AddLine walks it again
 * to find the field a line belongs to, so both directions use the same names. LoadFigures sorts
 * the lines by their first word and reports success only when it has met both the format line and
 * the end line.
 */
#include "tests/soak/figures_file.h"

#include <fstream>
#include <sstream>
#include <type_traits>

namespace zorfr::soak {
namespace {

constexpr const char* FORMAT = "zorfr-soak-figures 1";
constexpr const char* END = "end";

// Calls visit(name, count) for every count of the figures, and hist(name, histogram) for each histogram.
template <typename Visit, typename Hist>
void ForEach(Figures& f, Visit visit, Hist hist) {
    // A count or histogram missing from this list is neither saved nor loaded. The counts come as
    // references of two types, int and long long, which is why the visitors take auto&.
    visit("requests", f.requests);
    for (size_t i = 0; i < f.by_connection.size(); ++i) {
        visit("connection." + std::to_string(i), f.by_connection[i]);
    }
    for (size_t k = 0; k < f.kinds.size(); ++k) {
        // Kinds go by index, as in "kind.3.attempts", so files written before a change in the
        // order of the kinds would add up under the wrong ones.
        const std::string kind = "kind." + std::to_string(k) + ".";
        visit(kind + "attempts", f.kinds[k].attempts);
        visit(kind + "value_differs", f.kinds[k].value_differs);
        visit(kind + "obeyed_rejected", f.kinds[k].obeyed_rejected);
        visit(kind + "obeyed_failed", f.kinds[k].obeyed_failed);
        visit(kind + "stale_taken", f.kinds[k].stale_taken);
        hist(kind + "headroom", f.kinds[k].headroom);
    }
    visit("unplayed", f.unplayed);
    visit("refused_by_mode", f.refused_by_mode);
    for (size_t a = 0; a < f.results.size(); ++a) {
        for (size_t r = 0; r < f.results[a].size(); ++r) {
            visit("result." + std::to_string(a) + "." + std::to_string(r), f.results[a][r]);
        }
    }
    for (size_t c = 0; c < f.mismatches.size(); ++c) {
        visit("mismatch." + std::to_string(c), f.mismatches[c]);
    }
    visit("late_bytes_waiting", f.late_bytes_waiting);
    visit("garbage_tails_waiting", f.garbage_tails_waiting);
    visit("unforeseen_tails_waiting", f.unforeseen_tails_waiting);
    visit("junk_no_value", f.junk_no_value);
    visit("stale_missed", f.stale_missed);
    visit("stalled", f.stalled);
    hist("late_margin", f.late_margin);
    hist("stale_margin", f.stale_margin);
    hist("round_trip", f.round_trip);
    visit("driver_us", f.driver_us);
    visit("control_us", f.control_us);
    visit("waiting_us", f.waiting_us);
}

void ReadHeading(const std::string& key, std::istringstream& in, PartHeading& h) {
    if (key == "part") {
        in >> h.part;
    } else if (key == "run_seed") {
        in >> h.run_seed;
    } else if (key == "seed") {
        in >> h.seed;
    } else if (key == "reply_ms") {
        in >> h.reply_ms;
    } else if (key == "seconds") {
        in >> h.seconds;
    }
}

// Adds one "count NAME N" or "hist NAME MS N" line to the figure of that name.
void AddLine(const std::string& key, std::istringstream& in, Figures& figures) {
    std::string name;
    in >> name;
    if (key == "count") {
        long long n = 0;
        in >> n;
        ForEach(
            figures,
            [&](const std::string& field, auto& count) {
                if (field == name) {
                    // Adding instead of assigning is what sums the parts: 100 requests from one
                    // file and 250 from the next make 350. The number is read as long long for the
                    // microsecond counts and cast to the field's own type.
                    count += static_cast<std::remove_reference_t<decltype(count)>>(n);
                }
            },
            [](const std::string&, Histogram&) {});
    } else if (key == "hist") {
        int ms = 0, n = 0;
        in >> ms >> n;
        ForEach(
            figures, [](const std::string&, auto&) {},
            [&](const std::string& field, Histogram& h) {
                if (field == name) {
                    h[ms] += n;
                }
            });
    }
}

}  // namespace

bool SaveFigures(const std::string& path, const PartHeading& heading, const Figures& figures) {
    std::ofstream out(path);
    out << FORMAT << "\npart " << heading.part << "\nrun_seed " << heading.run_seed << "\nseed "
        << heading.seed << "\nreply_ms " << heading.reply_ms << "\nseconds " << heading.seconds << "\n";
    // ForEach needs fields it may change, and `figures` is const; the copy is only read.
    Figures copy = figures;
    ForEach(
        copy, [&](const std::string& name, auto& count) { out << "count " << name << " " << count << "\n"; },
        [&](const std::string& name, Histogram& h) {
            for (const auto& [ms, n] : h) {
                out << "hist " << name << " " << ms << " " << n << "\n";
            }
        });
    // Each text must fit on one line, as the reader splits the file at line ends.
    for (const std::string& detail : figures.details) {
        out << "detail " << detail << "\n";
    }
    for (const std::string& detail : figures.stalled_details) {
        out << "stalled_detail " << detail << "\n";
    }
    out << END << "\n";
    // Stream errors stick, so a failed open or an earlier failed write also shows up here as
    // false.
    return static_cast<bool>(out.flush());
}

bool LoadFigures(const std::string& path, PartHeading& heading, Figures& figures) {
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line) || line != FORMAT) {
        return false;
    }
    while (std::getline(in, line)) {
        if (line == END) {
            return true;
        }
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "detail" || key == "stalled_detail") {
            std::vector<std::string>& details = key == "detail" ? figures.details : figures.stalled_details;
            if (details.size() < DETAILS_KEPT) {
                // Skips the key and the blank after it but keeps the blanks inside the text: for
                // "detail" the text starts at 7.
                details.push_back(line.substr(key.size() + 1));
            }
        } else if (key == "count" || key == "hist") {
            AddLine(key, words, figures);
        } else {
            ReadHeading(key, words, heading);
        }
    }
    // The lines before the missing end have already been added, so after false `figures` may hold
    // part of a file.
    return false;
}

}  // namespace zorfr::soak
