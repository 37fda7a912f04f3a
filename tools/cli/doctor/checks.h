// What the doctor hears on its port, and what it makes of one exchange with a panel.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/cli/doctor/port_names.h"
#include "tools/judge/reply_shape.h"

namespace zorfr::cli::doctor {

struct Heard {
    double at_ms;  // when the read that brought it returned
    std::string bytes;
};

std::string Joined(const std::vector<Heard>& heard);

// True once enough has been heard; called after every read with what came so far and the time.
using Enough = std::function<bool(const std::vector<Heard>& heard, double now_ms)>;

// Everything that arrives within window_ms, or until `enough` or a stop request.
std::vector<Heard> Listen(Port& port, double window_ms, const Enough& enough = {},
                          const std::atomic<bool>* stop = nullptr);
// Listens until nothing has come for quiet_ms, at most limit_ms.
std::vector<Heard> ListenUntilQuiet(Port& port, double quiet_ms, double limit_ms,
                                    const std::atomic<bool>* stop = nullptr);

// One command and what came back.
struct Exchange {
    std::string command;
    bool written = false;
    double sent_ms = 0;
    std::vector<Heard> heard;
};

// Sends the command and hears what comes within window_ms: up to a little after a whole reply, for what
// may follow it.
Exchange Ask(Port& port, const std::string& command, const judge::ReplyShape& shape, double window_ms,
             const std::atomic<bool>* stop = nullptr);

enum class Answer { ANSWERED, SHORT, NONE, GARBLED };

struct AnswerAnalysis {
    bool echo = false;            // the command's own bytes came back first
    std::size_t junk_before = 0;  // bytes before the reply (after any echo)
    Answer answer = Answer::NONE;
    std::size_t received = 0;  // bytes of the reply, or of its start
    double reply_ms = 0;       // ANSWERED: when its last byte came, after the command
    std::size_t after = 0;     // bytes after the reply
    judge::FitResult fit;      // GARBLED: what is wrong with the bytes
};

AnswerAnalysis AnalyseAnswer(const Exchange& exchange, const judge::ReplyShape& shape);

// Whether the bytes hold the whole reply (after any echo or junk): the exchange may end.
bool HasWholeReply(const std::string& bytes, const judge::ReplyShape& shape);

// A panel command in the bytes ('#', two digits, a letter): another master on the line. Empty when none.
std::string CommandIn(const std::string& bytes);

}  // namespace zorfr::cli::doctor
