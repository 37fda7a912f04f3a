/*
 * Schedules replies character by character and works out what a receiver reads when two of them
 * overlap. Add gives each character a wire time and a write time, then Collide compares the new
 * reply with those of other panels still under way, marking characters lost and letting Merge
 * rewrite the values of the rest. Take later hands out the characters that are due, in their
 * altered form, and drops finished replies. Next tells when to call Take again. Each stored reply
 * therefore has at least one character left to write between calls.
 */
#include "tools/sim/wire.h"

#include <algorithm>
#include <array>

#include "tools/sim/words.h"

namespace zorfr::sim {
namespace {

using Clock = Wire::Clock;

Clock::duration Ticks(std::chrono::nanoseconds time) {
    return std::chrono::duration_cast<Clock::duration>(time);
}

// Skips echo characters; a reply that has nothing but echo sorts last. It is a template because
// Wire's Transmission is private and cannot be named here.
template <typename Transmission>
Clock::time_point FirstOnWire(const Transmission& sending) {
    for (const auto& character : sending.characters) {
        if (character.driven) {
            return character.on_wire;
        }
    }
    return Clock::time_point::max();
}

}  // namespace

std::string DescribeCollision(const Collision& collision) {
    return "collision: " + collision.first + " and " + collision.second + ": " +
           std::to_string(collision.merged) + (collision.merged == 1 ? " character" : " characters") +
           " merged, " + std::to_string(collision.lost) + " lost";
}

Wire::Wire(const LineTiming& timing, const LineSettings& line)
    : timing_(timing), line_(line), char_time_(Ticks(CharsTime(1, timing))) {}

std::vector<Collision> Wire::Add(int panel, const std::string& what, const Outgoing& reply,
                                 Clock::time_point now) {
    Transmission sending{panel, ZeroPadded(panel, 2) + "'s " + what, {}, 0, "", false};
    // An echo was on the wire while the command was: it comes at once, whatever the panel is doing.
    for (const char c : reply.echo) {
        // Marked as not driven, so Collide passes over it, and the driver's times are left alone.
        sending.characters.push_back({now, now, c, false});
    }
    Outgoing body = reply;
    // The echo is already placed above; left in, it would be there for the scheduler to see as
    // well.
    body.echo.clear();
    const Schedule schedule = ScheduleReply(body, timing_);
    Driver& driver = drivers_[panel];
    // With the panel's earlier reply ending at 100 ms and a command at 80 ms, this reply's
    // schedule starts at 100 ms; its own delay counts from there.
    const Clock::time_point start = std::max(now, driver.free);
    driver.free = start + Ticks(schedule.length);
    for (const Chunk& chunk : schedule.chunks) {
        const Clock::time_point written = start + Ticks(chunk.at);
        for (std::size_t k = 0; k < chunk.bytes.size(); ++k) {
            // Unpaced, a piece is written at once; on the wire its characters follow each other, after the
            // panel's earlier ones: a panel sends one character at a time.
            Clock::time_point on_wire = written;
            // With characters of 1 ms, five bytes written at 0 begin at 0 to 4 ms. Two more
            // written at 2 ms then begin at 5 and 6 ms, not at 2 and 3.
            if (!timing_.pace) {
                on_wire = written + Ticks(CharsTime(k, timing_));
                on_wire =
                    driver.last_on_wire ? std::max(on_wire, *driver.last_on_wire + char_time_) : on_wire;
            }
            driver.last_on_wire = on_wire;
            sending.characters.push_back({on_wire, written, chunk.bytes[k]});
        }
    }
    std::vector<Collision> collisions;
    for (Transmission& other : transmissions_) {
        if (other.panel == panel) {
            continue;  // one panel, one driver: its replies follow each other
        }
        // Collide changes both replies, so with several others under way each comparison sees the
        // losses and merged values of the ones before it.
        if (std::optional<Collision> collision = Collide(other, sending)) {
            collisions.push_back(*collision);
        }
    }
    // An empty entry must not be stored: Next reads the character at `next` without checking that
    // there is one.
    if (!sending.characters.empty()) {
        transmissions_.push_back(std::move(sending));
    }
    return collisions;
}

std::optional<Collision> Wire::Collide(Transmission& early, Transmission& later) const {
    std::array<std::vector<Character*>, 2> sides;
    // Starts at the first character not yet written, since what has gone to the port can no longer
    // be altered.
    for (std::size_t i = early.next; i < early.characters.size(); ++i) {
        if (early.characters[i].driven && !early.characters[i].lost) {
            sides[0].push_back(&early.characters[i]);
        }
    }
    for (Character& character : later.characters) {
        if (character.driven && !character.lost) {
            sides[1].push_back(&character);
        }
    }
    // Compares the two spans as a whole. Replies that only touch, one ending just as the other
    // begins, do not collide.
    if (sides[0].empty() || sides[1].empty() ||
        sides[0].back()->on_wire + char_time_ <= sides[1].front()->on_wire ||
        sides[1].back()->on_wire + char_time_ <= sides[0].front()->on_wire) {
        return std::nullopt;
    }
    // The levels on the pair come from what each driver sends, before the receiver's reading of it.
    std::array<std::vector<char>, 2> values;
    for (std::size_t s = 0; s < 2; ++s) {
        for (const Character* character : sides[s]) {
            values[s].push_back(character->value);
        }
    }
    // In the order they begin (the earlier reply's first on a tie), a character that begins while the
    // receiver is framing one of the other reply's is lost.
    std::vector<std::pair<Character*, std::size_t>> order;
    for (std::size_t s = 0; s < 2; ++s) {
        for (Character* character : sides[s]) {
            order.emplace_back(character, s);
        }
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first->on_wire < b.first->on_wire; });
    std::array<const Character*, 2> framed{nullptr, nullptr};
    int lost = 0;
    for (const auto& [character, side] : order) {
        // With characters of 10 ms, one side beginning at 0 and 10 and the other at 4 and 14, the
        // characters at 4 and 14 are lost. A lost character is never entered in `framed`, so it
        // cannot cause the one at 10 to be lost in turn.
        const Character* other = framed[1 - side];
        if (other != nullptr && character->on_wire < other->on_wire + char_time_) {
            character->lost = true;
            ++lost;
            continue;
        }
        framed[side] = character;
    }
    int merged = 0;
    // The copied values matter here: the first call overwrites characters of side 0, and the
    // second must still see what that side drove. Characters just marked lost stay in the lists,
    // because they still pull on the pair.
    Merge(sides[0], sides[1], values[1], merged);
    Merge(sides[1], sides[0], values[0], merged);
    // The spans can overlap while the characters fall into each other's gaps; that is no
    // collision.
    if (merged == 0 && lost == 0) {
        return std::nullopt;
    }
    early.collided = later.collided = true;
    const bool early_first = FirstOnWire(early) <= FirstOnWire(later);
    return Collision{early_first ? early.name : later.name, early_first ? later.name : early.name, merged,
                     lost};
}

// Each character the receiver frames on `kept`'s side reads, at the middle of each data bit, the AND of its
// own level and what the other side drives then.
void Wire::Merge(std::vector<Character*>& kept, const std::vector<Character*>& other,
                 const std::vector<char>& other_values, int& merged) const {
    std::vector<bool> own;
    for (Character* character : kept) {
        if (character->lost) {
            continue;
        }
        own.clear();
        AppendCharacterLevels(own, character->value, line_);
        bool met = false;
        unsigned value = 0;
        for (int bit = 0; bit < line_.data_bits; ++bit) {
            // The middle of data bit 0 lies one and a half bit times after the start bit begins:
            // at 9600 baud, 3,000,000,000 / 19,200 = 156,250 ns.
            const auto middle =
                std::chrono::nanoseconds((2LL * (bit + 1) + 1) * 1'000'000'000 / (2LL * line_.baud));
            const std::optional<bool> theirs =
                LevelAt(other, other_values, character->on_wire + Ticks(middle));
            // Index 0 is the start bit, hence the + 1. Where the other side drives nothing, the
            // character's own level stands.
            const bool level = own[static_cast<std::size_t>(bit) + 1] && theirs.value_or(true);
            met = met || theirs.has_value();
            value |= (level ? 1U : 0U) << bit;
        }
        // A character that met nothing keeps its value and is not counted. A met one counts even
        // if its bits come out the same.
        if (met) {
            character->value = static_cast<char>(value);
            ++merged;
        }
    }
}

// What the side drives at `t`: nothing when none of its characters is on the wire then.
std::optional<bool> Wire::LevelAt(const std::vector<Character*>& side, const std::vector<char>& values,
                                  Clock::time_point t) const {
    // Finds the last character that began at or before `t`; this needs the side sorted by wire
    // time, as the lists from Collide are.
    const auto after =
        std::upper_bound(side.begin(), side.end(), t,
                         [](Clock::time_point time, const Character* c) { return time < c->on_wire; });
    if (after == side.begin()) {
        return std::nullopt;
    }
    const auto index = static_cast<std::size_t>(after - side.begin() - 1);
    const Clock::duration into = t - side[index]->on_wire;
    if (into >= char_time_) {
        return std::nullopt;
    }
    std::vector<bool> levels;
    AppendCharacterLevels(levels, values[index], line_);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(into).count();
    // Rounds down to the bit under way: 260,416 ns at 9600 baud is 2.49 bit times, so index 2, the
    // second data bit. Past the last level the pair is at mark.
    const auto bit = static_cast<std::size_t>(ns * line_.baud / 1'000'000'000);
    return bit < levels.size() ? levels[bit] : true;
}

Wire::Due Wire::Take(Clock::time_point now) {
    Due due;
    std::vector<const Character*> out;
    for (Transmission& sending : transmissions_) {
        while (sending.next < sending.characters.size() && sending.characters[sending.next].written <= now) {
            const Character& character = sending.characters[sending.next++];
            // A lost character is used up like the others but reaches neither the port nor the
            // trace.
            if (!character.lost) {
                out.push_back(&character);
                sending.sent += character.value;
            }
        }
        if (sending.next < sending.characters.size()) {
            continue;
        }
        if (!sending.collided) {
            due.finished.push_back("tx " + Escape(sending.sent));
        } else {
            due.finished.push_back(sending.sent.empty()
                                       ? "tx (nothing: " + sending.name + " lost in a collision)"
                                       : "tx " + Escape(sending.sent) + "  (" + sending.name +
                                             ", garbled in a collision)");
        }
    }
    // Unpaced, a reply goes out whole when it starts, even where another's characters fall between its own.
    std::stable_sort(out.begin(), out.end(), [](const Character* a, const Character* b) {
        return a->written != b->written ? a->written < b->written : a->on_wire < b->on_wire;
    });
    for (const Character* character : out) {
        due.bytes += character->value;
    }
    // Must come after the bytes are gathered, because `out` points into these transmissions.
    std::erase_if(transmissions_,
                  [](const Transmission& sending) { return sending.next == sending.characters.size(); });
    return due;
}

std::optional<Clock::time_point> Wire::Next() const {
    std::optional<Clock::time_point> next;
    for (const Transmission& sending : transmissions_) {
        // The character may be a lost one, so a Take at this time can give no bytes.
        const Clock::time_point at = sending.characters[sending.next].written;
        next = next ? std::min(*next, at) : at;
    }
    return next;
}

}  // namespace zorfr::sim
