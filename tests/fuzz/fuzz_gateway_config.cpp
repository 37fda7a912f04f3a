// zorfr-gateway's config files: any content, read as the gateway reads zorfr-gateway.ini and --config FILE
// (its [gateway] section, the rest as zorfr-cli reads it). An error is one line that names the file; each
// gateway setting read names a line of the file; and the file means the same with Windows line ends and
// with a UTF-8 byte order mark, as Notepad may save it.
#include <algorithm>
#include <string>

#include "tests/support/fuzz/check.h"
#include "tests/support/fuzz/fuzz_input.h"
#include "tools/gateway/command_line.h"

namespace {

using zorfr::fuzz::Check;
namespace gw = zorfr::gateway;

const std::string NAME = "site.ini";

struct Read {
    std::optional<std::string> error;
    zorfr::tools::Settings line;
    gw::GatewaySettings gateway = gw::DefaultGatewaySettings();
};

Read ReadText(const std::string& text) {
    Read read;
    read.error =
        gw::ReadGatewayConfigText(text, NAME, zorfr::tools::Source::SITE_FILE, read.line, read.gateway);
    return read;
}

bool Same(const Read& a, const Read& b) {
    if (a.error || b.error) {
        return a.error.has_value() == b.error.has_value();
    }
    const gw::GatewaySettings& x = a.gateway;
    const gw::GatewaySettings& y = b.gateway;
    return x.panels == y.panels && x.gates == y.gates && x.period_ms == y.period_ms &&
           x.listen_address == y.listen_address && x.listen_port == y.listen_port &&
           x.writable == y.writable && x.max_clients == y.max_clients && x.stale_ms == y.stale_ms &&
           x.log_file == y.log_file && x.log_max_bytes == y.log_max_bytes && x.log_keep == y.log_keep &&
           x.scan == y.scan && x.request_ms == y.request_ms && x.max_per_address == y.max_per_address &&
           x.holding_as_input == y.holding_as_input && x.allow.size() == y.allow.size() &&
           x.origins == y.origins && a.line.port.value == b.line.port.value &&
           a.line.port.origin.line == b.line.port.origin.line && a.line.baud.value == b.line.baud.value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(zorfr::fuzz::Text(data, size));
    const Read read = ReadText(text);
    if (read.error) {
        Check(zorfr::fuzz::OneLine(*read.error) && read.error->starts_with(NAME));
    } else {
        const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
        for (const auto& [key, origin] : read.gateway.origins) {
            const std::string prefix = NAME + " line ";
            Check(origin.starts_with(prefix));
            const int line = std::stoi(origin.substr(prefix.size()));
            Check(line >= 1 && line <= lines);
        }
        Check(read.gateway.panels.size() <= 99 && read.gateway.max_clients >= 1);
    }
    if (text.find('\r') == std::string::npos && !text.starts_with("\xEF\xBB\xBF")) {
        Check(Same(read, ReadText(zorfr::fuzz::WindowsLineEnds(text))));
        Check(Same(read, ReadText("\xEF\xBB\xBF" + text)));
    }
    return 0;
}
