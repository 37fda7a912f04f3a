// The panel side of a recorded line played back: each command that is the recording's next one gets the
// bytes that came after it in the recording, in the pieces and at the times they came (late, short, junk,
// silence, all as recorded). A command the recording does not have next gets silence and a note; with
// `loop` the recording starts over after its last command.
#pragma once

#include <string>
#include <vector>

#include "tools/capture/pcapng.h"
#include "tools/sim/command_framer.h"
#include "tools/sim/schedule.h"
#include "tools/sim/words.h"

namespace zorfr::sim {

struct RecordedExchange {
    std::string command;
    std::vector<Chunk> pieces;  // what came after the command, until the next one
};

class Replay {
  public:
    // From a capture's packets: the host's side framed into commands, the panels' bytes after each.
    static Result<Replay> FromCapture(const capture::Capture& capture, bool loop);

    // The recorded reply for the command, or none and why.
    struct Answer {
        std::optional<Outgoing> reply;
        std::string note;
    };
    Answer OnFrame(const Frame& frame);

    const std::vector<RecordedExchange>& exchanges() const { return exchanges_; }

  private:
    std::vector<RecordedExchange> exchanges_;
    std::size_t next_ = 0;
    bool loop_ = false;
};

}  // namespace zorfr::sim
