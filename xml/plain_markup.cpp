/*
 * Scans a text once from front to back and answers whether it is XML of a deliberately narrow,
 * simple kind. A false answer does not mean malformed: comments, processing instructions, a
 * DOCTYPE, names outside ASCII and anything past the limits below are refused too. The scan is a
 * recursive descent over one shared position, in which elements and their content call each other.
 * A list of the namespace prefixes in scope grows at start tags and shrinks as elements end. The
 * first failed step ends the scan, so nothing restores the position or the list after a failure.
 */
#include "plain_markup.h"

#include <windows.h>

#include <array>

namespace quenby::xml {
namespace {

// Well inside the parser's limits (nesting 256, names 50,000 bytes, text 10 MB of UTF-8).
constexpr std::size_t kMaxLength = 1000000;
// Also bounds the recursion, as each open element holds its own attribute array on the stack. 64
// nested elements pass and the 65th is refused.
constexpr std::size_t kMaxDepth = 64;
constexpr std::size_t kMaxName = 256;
constexpr std::size_t kMaxAttributes = 32;
// Counts prefix declarations in scope at one time, not in the whole text, because they are dropped
// when their element ends.
constexpr std::size_t kMaxDeclared = 256;

constexpr std::wstring_view kXmlNamespace = L"http://www.w3.org/XML/1998/namespace";
constexpr std::wstring_view kXmlnsNamespace = L"http://www.w3.org/2000/xmlns/";

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }
bool IsNameStart(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_';
}
// The colon is left out on purpose: it separates prefix from local name and is handled where
// qualified names are read.
bool IsNameChar(wchar_t c) {
    return IsNameStart(c) || (c >= L'0' && c <= L'9') || c == L'.' || c == L'-';
}
// Setting bit 0x20 folds ASCII capitals to small letters, so "XML", "Xml" and "xmlfoo" all match.
// The names passed in have been read as ASCII names already.
bool StartsWithXml(std::wstring_view name) {
    return name.size() >= 3 && (name[0] | 0x20) == L'x' && (name[1] | 0x20) == L'm' &&
           (name[2] | 0x20) == L'l';
}
// Takes a full code point, not a UTF-16 unit, so that character references above 0xFFFF can be
// tested. Surrogates 0xD800 to 0xDFFF fall in the gap between the ranges and fail.
bool IsXmlChar(unsigned long c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

struct QName {
    std::wstring_view prefix;  // empty when there is none
    std::wstring_view local;
    std::wstring_view whole;
};

// The first characters of an attribute's value with its references replaced: enough to
// tell the reserved namespace names, which are shorter.
class Captured {
  public:
    void Add(wchar_t c) {
        // The count goes on past the room, so an overlong value keeps its true length and cannot
        // match by its first 48 characters.
        if (n_ < kRoom) c_[n_] = c;
        ++n_;
    }
    bool Empty() const { return n_ == 0; }
    bool Is(std::wstring_view s) const {
        return n_ == s.size() && n_ <= kRoom && std::wstring_view(c_, n_) == s;
    }

  private:
    static constexpr std::size_t kRoom = 48;
    wchar_t c_[kRoom];
    std::size_t n_ = 0;
};

// A prefix together with the nesting depth of the element that declared it; the depth tells when
// the entry goes out of scope.
struct Declared {
    std::wstring_view prefix;
    std::size_t depth;
};

class Scanner {
  public:
    // Keeps views and a pointer, no copies, so both arguments must outlive the scan. Position and
    // depth start at zero and are not reset: one object serves one scan.
    Scanner(std::wstring_view text, const wchar_t* encoding) : t_(text), encoding_(encoding) {}

    bool Document() {
        if (t_.empty() || t_.size() > kMaxLength) return false;
        if (Ahead(L"<?xml") && !Declaration()) return false;
        SkipSpace();
        if (!Element()) return false;
        SkipSpace();
        // Anything but white space after the root element, a second root included, leaves the
        // position short of the end and gives false.
        return p_ == t_.size();
    }

  private:
    bool Ahead(std::wstring_view s) const { return t_.substr(p_, s.size()) == s; }
    // Moves the position on a match and leaves it alone otherwise, so callers can try one
    // alternative after another.
    bool Take(std::wstring_view s) {
        if (!Ahead(s)) return false;
        p_ += s.size();
        return true;
    }
    bool SkipSpace() {
        const std::size_t start = p_;
        while (p_ < t_.size() && IsSpace(t_[p_])) ++p_;
        return p_ > start;
    }

    // <?xml version="1.0" [encoding="..."] [standalone="yes|no"]?> at the very start.
    bool Declaration() {
        p_ += 5;
        std::wstring_view value;
        // The required space also turns away targets that merely begin like the declaration, such
        // as "<?xml-stylesheet".
        if (!SkipSpace() || !Take(L"version") || !Quoted(value) || value != L"1.0") return false;
        bool space = SkipSpace();
        if (space && Take(L"encoding")) {
            // With a null encoding, any encoding declaration is refused; otherwise the name must
            // equal the expected one, ignoring case.
            if (!Quoted(value) || !encoding_ ||
                CompareStringOrdinal(value.data(), static_cast<int>(value.size()), encoding_, -1,
                                     TRUE) != CSTR_EQUAL)
                return false;
            space = SkipSpace();
        }
        if (space && Take(L"standalone")) {
            if (!Quoted(value) || (value != L"yes" && value != L"no")) return false;
            SkipSpace();
        }
        return Take(L"?>");
    }
    // ="..." with nothing but name characters inside, for the declaration.
    bool Quoted(std::wstring_view& value) {
        SkipSpace();
        if (!Take(L"=")) return false;
        SkipSpace();
        if (p_ >= t_.size() || (t_[p_] != L'"' && t_[p_] != L'\'')) return false;
        const wchar_t quote = t_[p_++];
        const std::size_t start = p_;
        while (p_ < t_.size() && IsNameChar(t_[p_])) ++p_;
        if (p_ >= t_.size() || t_[p_] != quote) return false;
        value = t_.substr(start, p_ - start);
        ++p_;
        return true;
    }

    bool Name(std::wstring_view& out) {
        const std::size_t start = p_;
        if (p_ >= t_.size() || !IsNameStart(t_[p_])) return false;
        while (p_ < t_.size() && IsNameChar(t_[p_])) ++p_;
        if (p_ - start > kMaxName) return false;
        out = t_.substr(start, p_ - start);
        return true;
    }
    // Takes at most one colon. In "a:b:c" it stops before the second one, and the caller then
    // refuses the text because neither space nor a tag end follows.
    bool Qualified(QName& out) {
        const std::size_t start = p_;
        std::wstring_view first;
        if (!Name(first)) return false;
        if (p_ < t_.size() && t_[p_] == L':') {
            ++p_;
            std::wstring_view second;
            if (!Name(second)) return false;
            out.prefix = first;
            out.local = second;
        } else {
            out.prefix = {};
            out.local = first;
        }
        out.whole = t_.substr(start, p_ - start);
        return true;
    }

    // One character that XML allows (a surrogate pair counts as one), added to `out`.
    bool Char(Captured* out) {
        // The caller must have checked that a character is left. A high surrogate needs its low
        // half next; a low surrogate on its own falls through to the range test and fails there.
        const wchar_t c = t_[p_];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (p_ + 1 >= t_.size() || t_[p_ + 1] < 0xDC00 || t_[p_ + 1] > 0xDFFF) return false;
            if (out) {
                out->Add(c);
                out->Add(t_[p_ + 1]);
            }
            p_ += 2;
            return true;
        }
        if (!IsXmlChar(c)) return false;
        if (out) out->Add(c);
        ++p_;
        return true;
    }
    // &lt; &gt; &amp; &quot; &apos; &#n; &#xh; (the '&' already seen).
    bool Reference(Captured* out) {
        ++p_;
        static const struct {
            std::wstring_view name;
            wchar_t c;
        } predefined[] = {
            {L"lt;", L'<'}, {L"gt;", L'>'}, {L"amp;", L'&'}, {L"quot;", L'"'}, {L"apos;", L'\''}};
        for (const auto& e : predefined)
            if (Take(e.name)) {
                if (out) out->Add(e.c);
                return true;
            }
        if (!Take(L"#")) return false;
        const bool hex = Take(L"x");
        unsigned long value = 0;
        std::size_t digits = 0;
        for (; p_ < t_.size() && t_[p_] != L';'; ++p_, ++digits) {
            const wchar_t c = t_[p_];
            int d;
            if (c >= L'0' && c <= L'9')
                d = c - L'0';
            else if (hex && (c | 0x20) >= L'a' && (c | 0x20) <= L'f')
                d = (c | 0x20) - L'a' + 10;
            else
                return false;
            // Checked before the multiplication, so the value stays within 0xFFFFFFF and cannot
            // overflow. Leading zeros count as digits: "&#00000065;" has eight and is refused.
            if (digits >= 7) return false;
            value = value * (hex ? 16 : 10) + d;
        }
        if (digits == 0 || !Take(L";") || !IsXmlChar(value)) return false;
        if (!out) return true;
        if (value >= 0x10000) {
            // Splits the code point into a surrogate pair. For 0x1F600 the rest is 0xF600, which
            // gives 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
            value -= 0x10000;
            out->Add(static_cast<wchar_t>(0xD800 + (value >> 10)));
            out->Add(static_cast<wchar_t>(0xDC00 + (value & 0x3FF)));
        } else {
            out->Add(static_cast<wchar_t>(value));
        }
        return true;
    }

    bool AttributeValue(Captured* out) {
        if (p_ >= t_.size() || (t_[p_] != L'"' && t_[p_] != L'\'')) return false;
        const wchar_t quote = t_[p_++];
        while (p_ < t_.size() && t_[p_] != quote) {
            const wchar_t c = t_[p_];
            if (c == L'<') return false;
            if (c == L'&' ? !Reference(out) : !Char(out)) return false;
        }
        if (p_ >= t_.size()) return false;
        ++p_;
        return true;
    }

    bool IsDeclared(std::wstring_view prefix) const {
        for (std::size_t i = 0; i < declaredCount_; ++i)
            if (declared_[i].prefix == prefix) return true;
        return false;
    }

    // Start tag, attributes and namespace declarations; then the content and the end tag.
    bool Element() {
        if (depth_ >= kMaxDepth || !Take(L"<")) return false;
        QName name;
        if (!Qualified(name)) return false;
        std::array<QName, kMaxAttributes> attributes;
        std::size_t count = 0;
        bool empty = false;
        // Raised before the attributes are read, so that declarations in this tag carry the depth
        // of this element and go when it ends.
        ++depth_;
        for (;;) {
            const bool space = SkipSpace();
            if (Take(L"/>")) {
                empty = true;
                break;
            }
            if (Take(L">")) break;
            // Attributes must be set apart by white space: a="1"b="2" is refused.
            if (!space || count >= kMaxAttributes) return false;
            QName& a = attributes[count++];
            if (!Qualified(a)) return false;
            SkipSpace();
            if (!Take(L"=")) return false;
            SkipSpace();
            const bool declaration =
                a.prefix == L"xmlns" || (a.prefix.empty() && a.local == L"xmlns");
            // Captured with references replaced, so a reserved namespace name is recognized even
            // when some of its letters are written as character references.
            Captured uri;
            if (!AttributeValue(declaration ? &uri : nullptr)) return false;
            if (declaration && (uri.Is(kXmlNamespace) || uri.Is(kXmlnsNamespace))) return false;
            if (a.prefix == L"xmlns") {
                // An empty value is refused for a prefix, while xmlns="" passes, since that merely
                // turns the default namespace off.
                if (StartsWithXml(a.local) || uri.Empty() || declaredCount_ >= kMaxDeclared)
                    return false;
                declared_[declaredCount_++] = {a.local, depth_};
            }
        }
        // Has to wait until the whole tag is read, because a prefix may be used before its
        // declaration, as in <p:a p:b="1" xmlns:p="u">.
        if (!Names(name, attributes.data(), count)) return false;
        if (!empty && !(Content() && EndTag(name))) return false;
        // Lowered first, so the loop below drops exactly the entries made by this element; those
        // of its ancestors have smaller or equal depths and stay.
        --depth_;
        while (declaredCount_ > 0 && declared_[declaredCount_ - 1].depth > depth_) --declaredCount_;
        return true;
    }

    // Every prefix declared, no name twice, nothing in the names reserved for XML itself.
    bool Names(const QName& element, const QName* attributes, std::size_t count) const {
        auto usable = [this](std::wstring_view prefix) {
            return prefix.empty() || (!StartsWithXml(prefix) && IsDeclared(prefix));
        };
        if (!usable(element.prefix)) return false;
        for (std::size_t i = 0; i < count; ++i) {
            const QName& n = attributes[i];
            const bool declaration =
                n.prefix == L"xmlns" || (n.prefix.empty() && n.local == L"xmlns");
            if (!declaration && (!usable(n.prefix) || (n.prefix.empty() && StartsWithXml(n.local))))
                return false;
            // Compares each attribute with those before it, at most 32 in all. The local name test
            // is stricter than XML: p:id beside id is refused though their namespaces differ,
            // whereas xmlns:id beside id passes.
            for (std::size_t j = 0; j < i; ++j) {
                const QName& m = attributes[j];
                if (n.whole == m.whole) return false;
                // Two prefixes may name one namespace: one local name per element, then.
                if (n.prefix != L"xmlns" && m.prefix != L"xmlns" && n.local == m.local)
                    return false;
            }
        }
        return true;
    }

    // Reads up to the parent's end tag and leaves "</" unread for EndTag. Running out of text
    // first means the element was never closed, hence the false at the end.
    bool Content() {
        while (p_ < t_.size()) {
            const wchar_t c = t_[p_];
            if (c == L'<') {
                if (Ahead(L"</")) return true;
                if (Take(L"<![CDATA[")) {
                    const std::size_t end = t_.find(L"]]>", p_);
                    if (end == std::wstring_view::npos) return false;
                    while (p_ < end)
                        if (!Char(nullptr)) return false;
                    p_ = end + 3;
                } else if (!Element()) {
                    return false;
                }
            } else if (c == L'&') {
                if (!Reference(nullptr)) return false;
            } else {
                // XML forbids a bare "]]>" in text. The look back sees the raw characters, so
                // "]]&gt;" passes, and so does a ">" right after a CDATA section, which follows
                // "]>".
                if (c == L'>' && p_ >= 2 && t_.substr(p_ - 2, 2) == L"]]") return false;
                if (!Char(nullptr)) return false;
            }
        }
        return false;
    }

    bool EndTag(const QName& name) {
        if (!Take(L"</")) return false;
        QName end;
        // Compares the names as written, prefix included, so another prefix for the same namespace
        // does not close the element.
        if (!Qualified(end) || end.whole != name.whole) return false;
        SkipSpace();
        return Take(L">");
    }

    std::wstring_view t_;
    const wchar_t* encoding_;
    std::size_t p_ = 0;
    std::size_t depth_ = 0;
    std::array<Declared, kMaxDeclared> declared_;
    std::size_t declaredCount_ = 0;
};

}  // namespace

bool IsPlainMarkup(std::wstring_view text, const wchar_t* encoding) {
    try {
        return Scanner(text, encoding).Document();
    } catch (...) {
        return false;  // out of memory: not worth a guess
    }
}

}  // namespace quenby::xml
