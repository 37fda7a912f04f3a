/*
 * Gathers bytes from the port into lines and answers each line before it looks at the next byte.
 * The line is kept across reads, so a command may arrive in several, and one read may bring
 * several commands.
 */
#include "tools/sim/control_loop.h"

#include <array>

#include "tools/sim/control.h"

namespace zorfr::sim {
namespace {

// Each read waits for a limited time, so that stop() is asked again even on a silent channel.
constexpr std::chrono::milliseconds WAIT{50};
constexpr std::size_t MAX_LINE = 256;

}  // namespace

Refusal RunControl(Port& port, const std::function<void(const std::string&)>& answer, Simulator& simulator,
                   std::mutex& simulator_mutex, Console& console, const std::function<bool()>& stop) {
    std::array<char, 256> buffer{};
    std::string line;
    while (!stop()) {
        const std::optional<std::size_t> got = port.Read(buffer, WAIT);
        if (!got) {
            return port.Error();
        }
        for (std::size_t i = 0; i < *got; ++i) {
            if (buffer[i] != '\n') {
                // One past the limit is kept, so that an overlong line is answered as such.
                if (line.size() <= MAX_LINE) {
                    line += buffer[i];
                }
                continue;
            }
            // Taken off before the length is tested: 256 characters and a CR make 257, and are
            // still accepted.
            if (line.ends_with('\r')) {
                line.pop_back();
            }
            std::optional<std::string> reply;
            if (line.size() > MAX_LINE) {
                reply = "ERR line too long";
            } else {
                // Held for the command alone, so that a slow trace or answer does not keep others
                // from the simulator.
                const std::lock_guard lock(simulator_mutex);
                reply = RunControlCommand(simulator, line);
            }
            if (reply) {
                console.Trace("control " + Escape(line) + " -> " + *reply);
                answer(*reply);
            }
            line.clear();
        }
    }
    return std::nullopt;
}

}  // namespace zorfr::sim
