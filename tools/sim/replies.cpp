/*
 * Turns a framed command into the text a panel sends back, choosing the builder by the kind in the
 * frame's shape. Readings and screens leave the panel as it was; a start or stop that the panel
 * obeys also changes its state and reports that through the effect. Nothing is kept between calls:
 * all state is in the panel passed in.
 */
#include "tools/sim/replies.h"

#include <cstdlib>

#include "tools/sim/screens.h"
#include "tools/sim/words.h"

namespace zorfr::sim {
namespace {

std::string StatusReply(const PanelState& panel) {
    return ZeroPadded(panel.slide, 3) + panel.slide_mode + panel.state + panel.mode + panel.alarm +
           ZeroPadded(panel.p_suction, 3) + "\r\n";
}

// The sign is written even for zero: 0 gives +000 and -5 gives -005. This reply ends with CR
// alone, where the others end with CR LF.
std::string SignedReply(int value) {
    return (value < 0 ? "-" : "+") + ZeroPadded(std::abs(value), 3) + "\r";
}

// The repeated digits must name the panel, and the panel obeys only in remote mode.
Answer StartStop(PanelState& panel, const Frame& frame, bool refuse) {
    const std::string digits = ZeroPadded(panel.number, 2);
    // Characters 4 and 5 hold the repeat, so panel 7 obeys only if they are 07.
    const bool verified = frame.bytes.substr(4, 2) == digits;
    if (refuse || !verified || panel.mode != 'R') {
        return {"N" + digits + "\r\n"};
    }
    const bool start = frame.shape->kind == CommandKind::START;
    panel.state = start ? 'R' : 'O';
    return {"A" + digits + "\r\n", start ? Effect::STARTED : Effect::STOPPED};
}

}  // namespace

Answer Respond(PanelState& panel, const Frame& frame, bool refuse) {
    const CommandShape& shape = *frame.shape;
    switch (shape.kind) {
        case CommandKind::STATUS:
            return {StatusReply(panel)};
        case CommandKind::VALUE:
            return {ZeroPadded(panel.*shape.value, 3) + "\r\n"};
        case CommandKind::SIGNED_VALUE:
            return {SignedReply(panel.*shape.value)};
        case CommandKind::ANNUNCIATOR:
            return {AnnunciatorScreen(panel, shape.page)};
        case CommandKind::SET_POINTS:
            return {SetPointScreen(panel)};
        case CommandKind::START:
        case CommandKind::STOP:
            return StartStop(panel, frame, refuse);
    }
    return {};
}

}  // namespace zorfr::sim
