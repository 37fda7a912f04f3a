#include "tools/common/direct_port.h"

#include <array>

#include "tools/common/system_error.h"
#include "tools/common/values.h"

namespace zorfr::tools {
namespace {

struct OpenWords {
    OpenProblem problem;
    std::string_view what;  // after the port's name
    std::string_view todo;
};

constexpr std::array<OpenWords, 5> OPEN_WORDS = {{
    {OpenProblem::NO_SUCH_PORT, ": no such port on this PC",
     "check the port's name (Device Manager lists the PC's ports; above COM9 write \\\\.\\COM12)"},
    {OpenProblem::IN_USE, " is in use by another program",
     "close the program that has it open (a host, a terminal program) and try again"},
    {OpenProblem::NOT_A_SERIAL_PORT, " opens, but is no serial port (it has no line settings)",
     "name the COM port of the RS-422 adapter"},
    {OpenProblem::SETTINGS_REFUSED, " refused the line settings ",
     "check -b, -d, -P and -s: the adapter does not take these settings"},
    {OpenProblem::OTHER, " cannot be opened", "check the port's name and the adapter's driver"},
}};

}  // namespace

OpenProblem ProblemOfOpenError(uint32_t error) {
    constexpr uint32_t FILE_NOT_FOUND = 2, PATH_NOT_FOUND = 3, ACCESS_DENIED = 5, SHARING_VIOLATION = 32;
    switch (error) {
        case FILE_NOT_FOUND:
        case PATH_NOT_FOUND:
            return OpenProblem::NO_SUCH_PORT;
        case ACCESS_DENIED:
        case SHARING_VIOLATION:
            return OpenProblem::IN_USE;
    }
    return OpenProblem::OTHER;
}

OpenWhy WhyNotOpened(const PortSettings& settings, const OpenFailure& failure) {
    for (const OpenWords& w : OPEN_WORDS) {
        if (w.problem == failure.problem) {
            std::string what = settings.device + std::string(w.what);
            what += failure.problem == OpenProblem::SETTINGS_REFUSED
                        ? LineName(settings.baud, settings.data_bits, settings.parity, settings.stop_bits)
                        : "";
            return {what + " (" + SystemErrorText(failure.error) + ")", std::string(w.todo)};
        }
    }
    return {settings.device + " cannot be opened", ""};
}

}  // namespace zorfr::tools
