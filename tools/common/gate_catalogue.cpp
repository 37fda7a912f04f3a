#include "tools/common/gate_catalogue.h"

namespace zorfr::tools {
namespace {

constexpr int PAGE_POSITIONS = 6;

}  // namespace

const std::vector<GateKind>& GateKinds() {
    static const std::vector<GateKind> table = {
        {'I', 1, "slide valve position", ValueKind::NUMBER, "%", {}, 0, ""},
        {'I', 2, "slide valve mode", ValueKind::WORDS, "", {"manual", "auto", "remote"}, 0, ""},
        {'I', 3, "compressor state", ValueKind::WORDS, "", {"off", "running", "delay-recycle"}, 0, ""},
        {'I', 4, "compressor mode", ValueKind::WORDS, "", {"off", "manual", "auto", "remote"}, 0, ""},
        {'I', 5, "alarm state", ValueKind::WORDS, "", {"normal", "alarm", "cutout"}, 0, ""},
        {'I', 6, "full-load amps", ValueKind::NUMBER, "A", {}, 0, ""},
        {'P', 1, "suction pressure", ValueKind::NUMBER, "PSIA", {}, 0, ""},
        {'P', 2, "discharge pressure", ValueKind::NUMBER, "PSI", {}, 0, ""},
        {'P', 3, "oil pressure", ValueKind::NUMBER, "PSI", {}, 0, ""},
        {'P', 4, "filter differential pressure", ValueKind::NUMBER, "PSI", {}, 0, ""},
        {'T', 1, "suction temperature", ValueKind::NUMBER, "deg", {}, 0, "", true},
        {'T', 2, "discharge temperature", ValueKind::NUMBER, "deg", {}, 0, "", true},
        {'T', 3, "oil temperature", ValueKind::NUMBER, "deg", {}, 0, "", true},
        {'T', 4, "separator temperature", ValueKind::NUMBER, "deg", {}, 0, "", true},
        {'A', 1, "annunciator page 1", ValueKind::MASK, "", {}, PAGE_POSITIONS, ""},
        {'A', 2, "annunciator page 2", ValueKind::MASK, "", {}, PAGE_POSITIONS, ""},
        {'A', 3, "annunciator page 3", ValueKind::MASK, "", {}, PAGE_POSITIONS, ""},
        // The driver keeps only the first two positions of page 4.
        {'A', 4, "annunciator page 4", ValueKind::MASK, "", {}, 2, ""},
    };
    return table;
}

}  // namespace zorfr::tools
