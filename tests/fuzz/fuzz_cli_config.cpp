// zorfr-cli's config files: any content, read as the tool reads zorfr-cli.ini and --config FILE. An error is
// one line that names the file; each setting read names a line of the file; and the file means the same
// whether it was saved with Windows line ends or with a UTF-8 byte order mark, as Notepad may save it.
#include <algorithm>
#include <string>

#include "tests/support/fuzz/check.h"
#include "tests/support/fuzz/fuzz_input.h"
#include "tools/common/config_file.h"

namespace {

using zorfr::tools::Result;
using zorfr::tools::Settings;
using zorfr::fuzz::Check;

const std::string NAME = "site.ini";

Result<Settings> Read(const std::string& text) {
    return zorfr::tools::ReadConfigText(text, NAME, zorfr::tools::Source::CONFIG_FILE);
}

template <typename T>
bool Same(const zorfr::tools::Setting<T>& a, const zorfr::tools::Setting<T>& b) {
    return a.value == b.value && a.origin.line == b.origin.line;
}

bool Same(const Result<Settings>& a, const Result<Settings>& b) {
    if (!a || !b) {
        return !a && !b;
    }
    return Same(a->port, b->port) && Same(a->baud, b->baud) && Same(a->data_bits, b->data_bits) &&
           Same(a->parity, b->parity) && Same(a->stop_bits, b->stop_bits) &&
           Same(a->timeout_ms, b->timeout_ms) && Same(a->poll_gates, b->poll_gates);
}

template <typename T>
void CheckLine(const zorfr::tools::Setting<T>& setting, int lines) {
    if (setting.value) {
        Check(setting.origin.line >= 1 && setting.origin.line <= lines && setting.origin.file == NAME);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(zorfr::fuzz::Text(data, size));
    const Result<Settings> settings = Read(text);
    if (!settings) {
        Check(zorfr::fuzz::OneLine(settings.error()) && settings.error().starts_with(NAME));
    } else {
        const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
        CheckLine(settings->port, lines);
        CheckLine(settings->baud, lines);
        CheckLine(settings->data_bits, lines);
        CheckLine(settings->parity, lines);
        CheckLine(settings->stop_bits, lines);
        CheckLine(settings->timeout_ms, lines);
        CheckLine(settings->poll_gates, lines);
    }
    // A text with a "\r" of its own at a line's end or a mark of its own is its own case.
    if (text.find('\r') == std::string::npos && !text.starts_with("\xEF\xBB\xBF")) {
        Check(Same(settings, Read(zorfr::fuzz::WindowsLineEnds(text))));
        Check(Same(settings, Read("\xEF\xBB\xBF" + text)));
    }
    return 0;
}
