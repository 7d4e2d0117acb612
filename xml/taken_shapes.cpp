#include "taken_shapes.h"

#include "xml_dom.h"

namespace quenby::xml {
namespace {

// More than the shapes of texts a process checks; past it all start over.
constexpr std::size_t kMostKept = 256;
// Longer runs go to the DOM whatever they hold.
constexpr std::size_t kMostPlainChars = 4096;

bool IsPlainText(std::string_view run) {
    if (run.size() > kMostPlainChars) return false;
    for (const char ch : run) {
        const auto c = static_cast<unsigned char>(ch);
        const bool blank = c == '\t' || c == '\n' || c == '\r';
        if (!blank && (c < 0x20 || c > 0x7E || c == '<' || c == '&' || c == ']')) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> PlainSkeleton(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    int depth = 0;
    bool rootEnded = false;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '<') {
            std::size_t j = text.find('<', i);
            if (j == std::string_view::npos) j = text.size();
            // Text outside the root element, or text that may be more than character data.
            if (depth == 0 || !IsPlainText(text.substr(i, j - i))) return std::nullopt;
            out += '0';
            i = j;
            continue;
        }
        // Declarations, comments, sections and instructions are not of the plain kind, nor is
        // anything after the root element.
        if (rootEnded || i + 1 >= text.size() || text[i + 1] == '!' || text[i + 1] == '?')
            return std::nullopt;
        // The tag ends at the first ">" outside quotes.
        std::size_t j = i + 1;
        char quote = 0;
        for (; j < text.size(); ++j) {
            const char c = text[j];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '<') {
                return std::nullopt;
            } else if (c == '>') {
                break;
            }
        }
        if (j == text.size()) return std::nullopt;
        out.append(text.substr(i, j - i + 1));
        if (text[i + 1] == '/') {
            if (--depth < 0) return std::nullopt;
            if (depth == 0) rootEnded = true;
        } else if (text[j - 1] == '/') {
            if (depth == 0) rootEnded = true;
        } else {
            ++depth;
        }
        i = j + 1;
    }
    if (!rootEnded) return std::nullopt;
    return out;
}

bool TakenShapes::Takes(IXMLDOMDocument* doc, const std::string& utf8, bool& loaded) {
    loaded = false;
    std::optional<std::string> skeleton = PlainSkeleton(utf8);
    if (skeleton) {
        Lock guard(lock_);
        if (taken_.count(*skeleton)) return true;
    }
    loaded = true;
    if (!LoadUtf8Text(doc, utf8)) return false;
    if (skeleton) {
        try {
            Lock guard(lock_);
            if (taken_.size() >= kMostKept) taken_.clear();
            taken_.insert(std::move(*skeleton));
        } catch (...) {
            // Not kept: the next text of this shape is loaded again.
        }
    }
    return true;
}

}  // namespace quenby::xml
