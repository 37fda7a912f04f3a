/*
 * Parses XML by recursive descent, with one cursor, at_, moving forward over the text. Document
 * skips the declaration and comments and reads the root through Element, which hands the start tag
 * to Attributes and the body to Content; Content calls Element again for each child. The first
 * failure is kept in error_ and sends the cursor to the end of the text, which stops the loops, so
 * callers need not test every step. A document with an error yields an empty root, never a partial
 * tree.
 */
#include "tests/cli/xml_reader.h"

#include <cctype>

namespace zorfr::cli::test {
namespace {

// Holds only a view, so the text must outlive the reader; the elements it returns own their
// strings. One reader serves one document, since neither the cursor nor the error is reset.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    XmlElement Document() {
        // The declaration is accepted only at the very start: with a space before it, it would be
        // taken for an element and fail at the '?'.
        Skip("<?xml", "?>");
        SkipMisc();
        XmlElement root = Element();
        SkipMisc();
        if (error_.empty() && at_ != text_.size()) {
            Fail("text after the root element");
        }
        return error_.empty() ? root : XmlElement{};
    }
    const std::string& error() const { return error_; }

  private:
    // Later failures are often just results of the first, so only the first is kept. The offset
    // must be put in the message before the cursor is moved.
    void Fail(const std::string& why) {
        if (error_.empty()) {
            error_ = why + " at offset " + std::to_string(at_);
        }
        at_ = text_.size();
    }
    bool Starts(std::string_view what) const { return text_.substr(at_, what.size()) == what; }
    void SkipSpace() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) {
            ++at_;
        }
    }
    // From `open` to the end of `close`, when the text is there.
    void Skip(std::string_view open, std::string_view close) {
        if (!Starts(open)) {
            return;
        }
        const std::size_t end = text_.find(close, at_);
        end == std::string_view::npos ? Fail("no end of " + std::string(open))
                                      : void(at_ = end + close.size());
    }
    void SkipMisc() {
        // Repeats until a pass moves nothing, so that spaces and comments may alternate. Starting
        // from npos makes sure of the first pass.
        for (std::size_t before = std::string_view::npos; before != at_;) {
            before = at_;
            SkipSpace();
            Skip("<!--", "-->");
        }
    }
    std::string Name() {
        const std::size_t from = at_;
        while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) ||
                                      std::string_view("-_:.").find(text_[at_]) != std::string_view::npos)) {
            ++at_;
        }
        if (from == at_) {
            Fail("a name expected");
        }
        return std::string(text_.substr(from, at_ - from));
    }
    // Text up to `stop`, its entities resolved; a bare '<' or '&' is an error.
    std::string Characters(char stop) {
        std::string text;
        while (at_ < text_.size() && text_[at_] != stop) {
            // Only attribute values get here: for element text the stop is '<' itself, which ends
            // the loop first.
            if (text_[at_] == '<') {
                Fail("'<' in text");
                break;
            }
            if (text_[at_] != '&') {
                text += text_[at_++];
                continue;
            }
            // The cursor passes the whole entity, so its result is not read again: "&amp;lt;"
            // gives "&lt;" and not "<". Numeric references such as "&#65;" are not in the table
            // and fail.
            static const std::pair<std::string_view, char> ENTITIES[] = {
                {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
            bool known = false;
            for (const auto& [entity, c] : ENTITIES) {
                if (Starts(entity)) {
                    text += c;
                    at_ += entity.size();
                    known = true;
                    break;
                }
            }
            if (!known) {
                Fail("an unknown entity");
            }
        }
        return text;
    }
    void Attributes(XmlElement& element) {
        // Stops at '>' or '/' without consuming it, because Element decides from it whether the
        // tag has content.
        for (SkipSpace(); at_ < text_.size() && text_[at_] != '>' && text_[at_] != '/'; SkipSpace()) {
            const std::string key = Name();
            SkipSpace();
            if (!Starts("=")) {
                return Fail("'=' expected after " + key);
            }
            ++at_;
            SkipSpace();
            const char quote = at_ < text_.size() ? text_[at_] : '\0';
            if (quote != '"' && quote != '\'') {
                return Fail("a quoted value expected for " + key);
            }
            ++at_;
            // emplace leaves the first value in place and reports false for a repeated key, which
            // XML forbids.
            if (!element.attributes.emplace(key, Characters(quote)).second) {
                return Fail("attribute " + key + " given twice");
            }
            ++at_;
        }
    }
    void Content(XmlElement& element) {
        while (error_.empty()) {
            // Appends, because children split the text: "a<b/>c" gives "ac".
            element.text += Characters('<');
            if (at_ >= text_.size()) {
                return Fail("no end tag of " + element.name);
            }
            // Comments and end tags also start with '<', so they must be ruled out before the rest
            // is read as a child.
            if (Starts("<!--")) {
                Skip("<!--", "-->");
            } else if (Starts("</")) {
                at_ += 2;
                if (Name() != element.name) {
                    return Fail("end tag does not match " + element.name);
                }
                SkipSpace();
                Starts(">") ? void(++at_) : Fail("'>' expected");
                return;
            } else {
                element.children.push_back(Element());
            }
        }
    }
    XmlElement Element() {
        XmlElement element;
        if (!Starts("<")) {
            Fail("an element expected");
            return element;
        }
        ++at_;
        element.name = Name();
        Attributes(element);
        if (Starts("/>")) {
            at_ += 2;
        } else if (Starts(">")) {
            ++at_;
            Content(element);
        } else {
            Fail("'>' expected");
        }
        return element;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::string error_;
};

}  // namespace

// `error` is overwritten in either case, and is empty after a success. It must be fetched after
// Document has run.
XmlElement ParseXml(std::string_view text, std::string& error) {
    Reader reader(text);
    XmlElement root = reader.Document();
    error = reader.error();
    return root;
}

}  // namespace zorfr::cli::test
