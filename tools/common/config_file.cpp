#include "tools/common/config_file.h"

#include <CLI/CLI.hpp>
#include <fstream>
#include <map>
#include <sstream>

namespace zorfr::tools {
namespace {

// Keys compare as CLI11's option names do in either spelling: data-bits, data_bits, Data-Bits.
std::string Normal(std::string key) {
    for (char& c : key) {
        c = c == '_' ? '-' : static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return key;
}

std::string SectionOf(const std::string& header) {
    const std::string name = Normal(CLI::detail::trim_copy(header.substr(1, header.size() - 2)));
    return name == "default" ? "" : name;
}

// A name, or a section's name and a name after a dot: CLI11 reads other keys ("gates.", "a..b") and
// sections ("[[poll]]") as some other key than the line shows, so their line would be lost.
bool IsPlainKey(const std::string& key) {
    const std::size_t dot = key.find('.');
    const bool parts_named = dot == std::string::npos ||
                             (dot > 0 && dot + 1 < key.size() && key.find('.', dot + 1) == std::string::npos);
    return parts_named && key.find_first_of(" \t\"'[]=") == std::string::npos;
}

// Normalized "section.key" to its line.
using LineNumbers = std::map<std::string, int>;

// CLI11 reads the values but keeps no line numbers, and takes a line without '=' for a flag. The lines'
// shape is checked here, and each key's line kept for the errors about its value.
Result<LineNumbers> CheckLines(const std::string& text) {
    LineNumbers lines;
    std::istringstream in(text);
    std::string section;
    int number = 0;
    for (std::string raw; std::getline(in, raw);) {
        ++number;
        const std::string line = CLI::detail::trim_copy(raw);
        const std::string at = " line " + std::to_string(number) + ": ";
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        if (line.front() == '[' && line.back() == ']') {
            section = SectionOf(line);
            // "[]" names no section: CLI11 keeps the one before it, where this file would not.
            const bool unnamed = CLI::detail::trim_copy(line.substr(1, line.size() - 2)).empty();
            if (unnamed || (!section.empty() && !IsPlainKey(section))) {
                return Failure{at + "'" + line + "' is not a section (want: [name])"};
            }
            continue;
        }
        const std::size_t equals = line.find('=');
        const std::string key = Normal(CLI::detail::trim_copy(line.substr(0, equals)));
        if (equals == std::string::npos || key.empty() ||
            CLI::detail::trim_copy(line.substr(equals + 1)).empty()) {
            return Failure{at + "'" + line + "' is not a setting (want: name = value)"};
        }
        const std::string full = section.empty() ? key : section + "." + key;
        if (!IsPlainKey(key)) {
            return Failure{at + "unknown setting '" + full + "' (settings: " + SettingKeyList() + ")"};
        }
        const auto [known, fresh] = lines.emplace(full, number);
        if (!fresh) {
            return Failure{at + full + " is set again (first on line " + std::to_string(known->second) + ")"};
        }
    }
    return lines;
}

std::string KeyOf(const CLI::ConfigItem& item) {
    std::string key;
    for (const std::string& parent : item.parents) {
        key += Normal(parent) + ".";
    }
    return key + Normal(item.name);
}

bool IsSectionMark(const CLI::ConfigItem& item) {
    return item.name == "++" || item.name == "--";
}

bool IsKnown(const std::string& key) {
    for (const SettingKey& known : SettingKeys()) {
        if (known.key == key) {
            return true;
        }
    }
    return false;
}

Refusal TakeItems(const std::vector<CLI::ConfigItem>& items, const LineNumbers& lines, const Origin& file,
                  Settings& settings) {
    for (const CLI::ConfigItem& item : items) {
        if (IsSectionMark(item)) {
            continue;
        }
        const std::string key = KeyOf(item);
        const auto found = lines.find(key);
        Origin origin = file;
        origin.line = found != lines.end() ? found->second : 0;
        const std::string at = origin.line > 0 ? " line " + std::to_string(origin.line) + ": " : ": ";
        if (!IsKnown(key)) {
            return at + "unknown setting '" + key + "' (settings: " + SettingKeyList() + ")";
        }
        if (Refusal refusal = TakeSetting(settings, key, key, item.inputs, origin)) {
            return at + *refusal;
        }
    }
    return std::nullopt;
}

}  // namespace

bool ConfigFileExists(const std::string& path) {
    return std::ifstream(path).good();
}

Result<Settings> ReadConfigText(const std::string& content, const std::string& name, Source source) {
    // Notepad may start a file saved as UTF-8 with a byte order mark; it is no part of the first key.
    constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
    const std::string text =
        content.starts_with(BYTE_ORDER_MARK) ? content.substr(BYTE_ORDER_MARK.size()) : content;
    const Result<LineNumbers> lines = CheckLines(text);
    if (!lines) {
        return Failure{name + lines.error()};
    }
    std::istringstream stream(text);
    const std::vector<CLI::ConfigItem> items = CLI::ConfigINI().from_config(stream);
    Settings settings;
    if (Refusal refusal = TakeItems(items, *lines, {source, name, 0, ""}, settings)) {
        return Failure{name + *refusal};
    }
    return settings;
}

Result<Settings> ReadConfigFile(const std::string& path, Source source) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return Failure{"cannot read the config file " + path};
    }
    std::ostringstream content;
    content << in.rdbuf();
    return ReadConfigText(content.str(), path, source);
}

}  // namespace zorfr::tools
