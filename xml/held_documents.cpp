#include "held_documents.h"

#include "com_owners.h"
#include "errors.h"
#include "system_owners.h"
#include "trace.h"
#include "xml_dom.h"

#include <functional>

namespace quenby::xml {
namespace {

// Larger texts are loaded each time and their trees not held, which bounds what idle
// documents keep.
constexpr std::size_t kMostHeldBytes = 16 * 1024;
// More than the shapes of texts a process sees; past it all start over.
constexpr std::size_t kMostSeen = 256;

// What a run loads as: line ends become LF.
std::wstring LoadedData(std::string_view run) {
    std::wstring d;
    d.reserve(run.size());
    for (std::size_t i = 0; i < run.size(); ++i) {
        if (run[i] == '\r') {
            if (i + 1 < run.size() && run[i + 1] == '\n') ++i;
            d += L'\n';
        } else {
            d += static_cast<wchar_t>(static_cast<unsigned char>(run[i]));
        }
    }
    return d;
}

// The text nodes in document order; false when the tree holds anything but elements and
// text, or more text nodes than `most`.
bool TextNodes(IXMLDOMDocument* doc, std::size_t most, std::vector<ComPtr<IXMLDOMNode>>& out) {
    std::vector<ComPtr<IXMLDOMNode>> parents;
    ComPtr<IXMLDOMNode> node = FirstChild(doc);
    while (node) {
        const DOMNodeType type = NodeType(node.Get());
        if (type == NODE_TEXT) {
            if (out.size() >= most) return false;
            out.push_back(node);
        } else if (type != NODE_ELEMENT) {
            return false;
        } else if (ComPtr<IXMLDOMNode> child = FirstChild(node.Get())) {
            parents.push_back(std::move(node));
            node = std::move(child);
            continue;
        }
        node = NextSibling(node.Get());
        while (!node && !parents.empty()) {
            node = NextSibling(parents.back().Get());
            parents.pop_back();
        }
    }
    return true;
}

}  // namespace

void HeldDocuments::Held::Forget() {
    skeleton.clear();
    values.clear();
    data.clear();
}

HeldDocuments::Held HeldDocuments::Take(const std::string* skeleton, bool any) {
    if (skeleton) {
        auto of = [skeleton](const Held& h) { return h.skeleton == *skeleton; };
        if (std::optional<Held> h = idle_.Take(NoStamp{}, of)) return std::move(*h);
    }
    if (!any) return Held();
    std::optional<Held> h = idle_.TakeAny(NoStamp{});
    return h ? std::move(*h) : Held();
}

void HeldDocuments::Give(Held held) noexcept {
    if (held.doc) idle_.Give(NoStamp{}, std::move(held));
}

bool HeldDocuments::SeenBefore(const std::string& skeleton) {
    const std::size_t h = std::hash<std::string>()(skeleton);
    Lock guard(lock_);
    if (seen_.count(h)) return true;
    if (seen_.size() >= kMostSeen) seen_.clear();
    seen_.insert(h);
    return false;
}

void HeldDocuments::EmptyOneIdle() {
    auto emptiable = [](const Held& h) { return h.skeleton.empty() && h.loaded; };
    std::optional<Held> h = idle_.Take(NoStamp{}, emptiable);
    if (!h) return;
    Empty(h->doc.Get());
    h->loaded = false;
    Give(std::move(*h));
}

void HeldDocuments::Clear() { idle_.Clear(); }

HeldDocuments::Lease::Lease(HeldDocuments& from) : from_(from) {
    held_ = from_.Take(nullptr, true);
    QUENBY_TRACE(cache, "%s document %s", from_.use_, held_.doc ? "reused" : "rebuilt");
    if (!held_.doc) held_.doc = from_.make_();
}

HeldDocuments::Lease::~Lease() {
    try {
        if (from_.emptying_ == Emptying::OnReturn && held_.doc) Empty();
    } catch (...) {
        // Not emptied: the next load frees the tree.
    }
    from_.Give(std::move(held_));
}

template <class Load>
bool HeldDocuments::Lease::Replacing(Load load) {
    bool loaded = false;
    try {
        loaded = load();
    } catch (...) {
        ReplaceByNew();
        throw;
    }
    if (!loaded) ReplaceByNew();
    return loaded;
}

bool HeldDocuments::Lease::LoadUtf8(const char* bytes, std::size_t size) {
    return Replacing([&] { return Refill(bytes, size); });
}

bool HeldDocuments::Lease::Refill(const char* bytes, std::size_t size) {
    std::optional<ValueShape> shape;
    if (size <= kMostHeldBytes) shape = ValueShapeOf(std::string_view(bytes, size));
    if (shape && held_.skeleton != shape->skeleton) {
        Held other = from_.Take(&shape->skeleton, false);
        if (other.doc) {
            std::swap(held_, other);
            from_.Give(std::move(other));
        }
    }
    if (shape && held_.skeleton == shape->skeleton) {
        // The same tree but for the values' data; only data that differs is set.
        bool refilled = true;
        std::size_t k = 0;
        for (std::size_t i = 0; refilled && i < shape->runs.size(); ++i) {
            if (!shape->isValue[i]) continue;
            const std::string_view run = shape->runs[i];
            if (held_.data[k] != run) {
                Bstr data(LoadedData(run));
                refilled = SUCCEEDED(held_.values[k]->put_data(data.Get()));
                if (refilled) held_.data[k].assign(run);
            }
            ++k;
        }
        if (refilled) {
            QUENBY_TRACE(cache, "%s tree reused", from_.use_);
            return true;
        }
    }
    // A tree partly refilled is loaded over as a whole.
    held_.Forget();
    held_.loaded = true;
    QUENBY_TRACE(cache, "%s tree rebuilt", from_.use_);
    if (!LoadUtf8Text(held_.doc.Get(), bytes, size)) return false;
    if (!shape || !from_.SeenBefore(shape->skeleton)) return true;

    VARIANT_BOOL keeps = VARIANT_FALSE;
    if (FAILED(held_.doc->get_preserveWhiteSpace(&keeps)) || keeps != VARIANT_TRUE) return true;
    try {
        std::vector<ComPtr<IXMLDOMNode>> texts;
        if (!TextNodes(held_.doc.Get(), shape->runs.size(), texts) ||
            texts.size() != shape->runs.size())
            return true;
        std::vector<ComPtr<IXMLDOMCharacterData>> values;
        std::vector<std::string> data;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (CharacterData(texts[i].Get()) != LoadedData(shape->runs[i])) return true;
            if (!shape->isValue[i]) continue;
            ComPtr<IXMLDOMCharacterData> value;
            if (FAILED(texts[i].As(value))) return true;
            values.push_back(std::move(value));
            data.emplace_back(shape->runs[i]);
        }
        held_.skeleton = std::move(shape->skeleton);
        held_.values = std::move(values);
        held_.data = std::move(data);
    } catch (...) {
        // Not held: the next text of this shape is loaded.
    }
    return true;
}

bool HeldDocuments::Lease::LoadText(const std::wstring& text) {
    held_.Forget();
    held_.loaded = true;
    return Replacing([&] { return xml::LoadText(held_.doc.Get(), text); });
}

void HeldDocuments::Lease::ReplaceByNew() {
    held_.Forget();
    held_.doc = from_.make_();
    held_.loaded = false;
}

void HeldDocuments::Lease::Empty() {
    // A document nothing was loaded into since it was emptied holds nothing to free.
    if (!held_.skeleton.empty() || !held_.loaded) return;
    xml::Empty(held_.doc.Get());
    held_.loaded = false;
}

}  // namespace quenby::xml
