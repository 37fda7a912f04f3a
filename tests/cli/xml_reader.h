// Just enough of an XML reader to check that a document the tool writes is well-formed and to look into it:
// elements, attributes, text, comments, the declaration and the five predefined entities.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zorfr::cli::test {

struct XmlElement {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::vector<XmlElement> children;
    std::string text;  // all text directly inside, entities resolved

    // Every element below this one (at any depth) for which `keep` holds, in document order.
    template <typename Keep>
    void Find(Keep keep, std::vector<const XmlElement*>& found) const {
        for (const XmlElement& child : children) {
            if (keep(child)) {
                found.push_back(&child);
            }
            child.Find(keep, found);
        }
    }
    std::string Attribute(const std::string& key) const {
        const auto it = attributes.find(key);
        return it == attributes.end() ? std::string() : it->second;
    }
};

// The root element; `error` says where and why when the text is not well-formed (and the root is empty).
XmlElement ParseXml(std::string_view text, std::string& error);

}  // namespace zorfr::cli::test
