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

// CLI11 reads a ';' in a value as the start of a comment; the owners' values and the check that a value is
// there follow the same rule, so a comment means the same in every section.
constexpr char COMMENT = ';';

std::string ValueOf(const std::string& written) {
    std::string value = CLI::detail::trim_copy(written.substr(0, written.find(COMMENT)));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

// A line of a section that SectionOwner reads.
struct OwnedLine {
    const SectionOwner* owner;
    std::string key;
    std::string value;
    int number;
};

struct Lines {
    std::map<std::string, int> numbers;  // normalized "section.key" to its line
    std::vector<OwnedLine> owned;
    std::string rest;  // the text for CLI11: the owned lines blanked, so line numbers stay true
};

const SectionOwner* OwnerOf(const std::string& section, const std::vector<SectionOwner>& owners) {
    for (const SectionOwner& owner : owners) {
        if (!section.empty() && owner.section == section) {
            return &owner;
        }
    }
    return nullptr;
}

// CLI11 reads the values but keeps no line numbers, and takes a line without '=' for a flag. The lines'
// shape is checked here, and each key's line kept for the errors about its value.
Result<Lines> CheckLines(const std::string& text, const std::vector<SectionOwner>& owners) {
    Lines lines;
    std::istringstream in(text);
    std::string section;
    const SectionOwner* owner = nullptr;
    int number = 0;
    for (std::string raw; std::getline(in, raw);) {
        ++number;
        const std::string line = CLI::detail::trim_copy(raw);
        const std::string at = " line " + std::to_string(number) + ": ";
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            lines.rest += raw + "\n";
            continue;
        }
        if (line.front() == '[' && line.back() == ']') {
            section = SectionOf(line);
            owner = OwnerOf(section, owners);
            // "[]" names no section: CLI11 keeps the one before it, where this file would not.
            const bool unnamed = CLI::detail::trim_copy(line.substr(1, line.size() - 2)).empty();
            if (unnamed || (!section.empty() && !IsPlainKey(section))) {
                return Failure{at + "'" + line + "' is not a section (want: [name])"};
            }
            lines.rest += raw + "\n";
            continue;
        }
        const std::size_t equals = line.find('=');
        const std::string key = Normal(CLI::detail::trim_copy(line.substr(0, equals)));
        if (equals == std::string::npos || key.empty() || ValueOf(line.substr(equals + 1)).empty()) {
            return Failure{at + "'" + line + "' is not a setting (want: name = value)"};
        }
        const std::string full = section.empty() ? key : section + "." + key;
        if (!owner && !IsPlainKey(key)) {
            return Failure{at + "unknown setting '" + full + "' (settings: " + SettingKeyList() + ")"};
        }
        const auto [known, fresh] = lines.numbers.emplace(full, number);
        if (!fresh) {
            return Failure{at + full + " is set again (first on line " + std::to_string(known->second) + ")"};
        }
        if (owner) {
            lines.owned.push_back({owner, key, ValueOf(line.substr(equals + 1)), number});
            lines.rest += "\n";
        } else {
            lines.rest += raw + "\n";
        }
    }
    return lines;
}

Refusal TakeOwned(const std::vector<OwnedLine>& owned, const Origin& file) {
    for (const OwnedLine& line : owned) {
        Origin origin = file;
        origin.line = line.number;
        if (Refusal refusal = line.owner->take(line.key, line.value, origin)) {
            return " line " + std::to_string(line.number) + ": " + *refusal;
        }
    }
    return std::nullopt;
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

Refusal TakeItems(const std::vector<CLI::ConfigItem>& items, const std::map<std::string, int>& lines,
                  const Origin& file, Settings& settings) {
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

Result<Settings> ReadConfigText(const std::string& content, const std::string& name, Source source,
                                const std::vector<SectionOwner>& owners) {
    // Notepad may start a file saved as UTF-8 with a byte order mark; it is no part of the first key.
    constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
    const std::string text =
        content.starts_with(BYTE_ORDER_MARK) ? content.substr(BYTE_ORDER_MARK.size()) : content;
    const Result<Lines> lines = CheckLines(text, owners);
    if (!lines) {
        return Failure{name + lines.error()};
    }
    const Origin file{source, name, 0, ""};
    if (Refusal refusal = TakeOwned(lines->owned, file)) {
        return Failure{name + *refusal};
    }
    std::istringstream stream(lines->rest);
    const std::vector<CLI::ConfigItem> items = CLI::ConfigINI().from_config(stream);
    Settings settings;
    if (Refusal refusal = TakeItems(items, lines->numbers, file, settings)) {
        return Failure{name + *refusal};
    }
    return settings;
}

Result<Settings> ReadConfigFile(const std::string& path, Source source,
                                const std::vector<SectionOwner>& owners) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return Failure{"cannot read the config file " + path};
    }
    std::ostringstream content;
    content << in.rdbuf();
    return ReadConfigText(content.str(), path, source, owners);
}

}  // namespace zorfr::tools
