// Windows runs no Wine prefix of its own to link into, and has no pty to link to.
#include "tools/sim/wine_link.h"

namespace zorfr::sim {

Result<std::unique_ptr<WineComLink>> WineComLink::Make(int, const std::string&) {
    return Failure{"--wine-com: only on Linux, with --pty"};
}

WineComLink::~WineComLink() = default;

std::string WineComLink::Describe() const {
    return "COM" + std::to_string(number_) + " of " + prefix_;
}

}  // namespace zorfr::sim
