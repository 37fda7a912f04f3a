// Windows has no ptys: a line there is a COM port pair (a null-modem cable or a virtual pair).
#include "tools/sim/port.h"

namespace zorfr::sim {

Result<PtyLine> OpenPtyLine(const LineSettings&) {
    return Failure{"--pty: only on Linux; on Windows give --port with one end of a COM port pair"};
}

}  // namespace zorfr::sim
