#include "skeleton.h"

namespace quenby::xml {
namespace {

// Longer runs go to the DOM whatever they hold.
constexpr std::size_t kMostPlainChars = 4096;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsPlainText(std::string_view run) {
    if (run.size() > kMostPlainChars) return false;
    for (const char ch : run) {
        const auto c = static_cast<unsigned char>(ch);
        const bool blank = c == '\t' || c == '\n' || c == '\r';
        if (!blank && (c < 0x20 || c > 0x7E || c == '<' || c == '&' || c == ']')) return false;
    }
    return true;
}

// Writes the skeleton into `out`; `run` writes each run of plain text.
template <class WriteRun>
bool Skeleton(std::string_view text, std::string& out, WriteRun&& run) {
    out.reserve(text.size());
    int depth = 0;
    bool rootEnded = false;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '<') {
            std::size_t j = text.find('<', i);
            if (j == std::string_view::npos) j = text.size();
            // Text outside the root element, or text that may be more than character data.
            const std::string_view r = text.substr(i, j - i);
            if (depth == 0 || !IsPlainText(r)) return false;
            run(r);
            i = j;
            continue;
        }
        // Declarations, comments, sections and instructions are not of the plain kind, nor is
        // anything after the root element.
        if (rootEnded || i + 1 >= text.size() || text[i + 1] == '!' || text[i + 1] == '?')
            return false;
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
                return false;
            } else if (c == '>') {
                break;
            }
        }
        if (j == text.size()) return false;
        out.append(text.substr(i, j - i + 1));
        if (text[i + 1] == '/') {
            if (--depth < 0) return false;
            if (depth == 0) rootEnded = true;
        } else if (text[j - 1] == '/') {
            if (depth == 0) rootEnded = true;
        } else {
            ++depth;
        }
        i = j + 1;
    }
    return rootEnded;
}

}  // namespace

std::optional<ValueShape> ValueShapeOf(std::string_view text) {
    ValueShape shape;
    // A run written as it stands is never "0": it holds a CR or only blanks.
    const bool plain = Skeleton(text, shape.skeleton, [&shape](std::string_view r) {
        bool onlyBlanks = true, cr = false;
        for (const char c : r) {
            if (!IsBlank(c)) onlyBlanks = false;
            if (c == '\r') cr = true;
        }
        const bool value = !onlyBlanks && !cr;
        if (value)
            shape.skeleton += '0';
        else
            shape.skeleton.append(r);
        shape.runs.push_back(r);
        shape.isValue.push_back(value);
    });
    if (!plain) return std::nullopt;
    return shape;
}

}  // namespace quenby::xml
