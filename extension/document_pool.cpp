#include "document_pool.h"

#include <vector>

namespace quenby::extension {
namespace {

// Enough for every thread of a busy web server to have its request and its response.
constexpr std::size_t kMostKept = 64;

struct Kept {
    std::vector<ComPtr<IXMLDOMDocument>> keeping, dropping;  // white space
    std::vector<ComPtr<IXMLDOMDocument>>& Of(xml::WhiteSpace w) {
        return w == xml::WhiteSpace::Keep ? keeping : dropping;
    }
};

CriticalSection g_lock;
// Never destroyed at process exit, when the DOM's module may be gone before this one;
// ReleaseKeptDocuments empties it while it is loaded.
Kept& g_kept = *new Kept();

}  // namespace

ComPtr<IXMLDOMDocument> BorrowDocument(xml::WhiteSpace whiteSpace) {
    {
        Lock guard(g_lock);
        auto& kept = g_kept.Of(whiteSpace);
        if (!kept.empty()) {
            ComPtr<IXMLDOMDocument> doc = std::move(kept.back());
            kept.pop_back();
            return doc;
        }
    }
    return xml::NewDocument(xml::DocumentKind::Apartment, whiteSpace);
}

LentDocument::~LentDocument() {
    if (!doc_) return;
    VARIANT_BOOL keeps = VARIANT_FALSE;
    if (FAILED(doc_->get_preserveWhiteSpace(&keeps))) return;
    try {
        Lock guard(g_lock);
        auto& kept = g_kept.Of(keeps ? xml::WhiteSpace::Keep : xml::WhiteSpace::Drop);
        if (kept.size() < kMostKept) kept.push_back(std::move(doc_));
    } catch (...) {
        // Not kept: a later request makes a new one.
    }
}

void LentDocument::ReplaceByNew() {
    doc_ = xml::NewDocument(xml::DocumentKind::Apartment, whiteSpace_);
}

void ReleaseKeptDocuments() {
    Kept dropped;
    Lock guard(g_lock);
    std::swap(dropped.keeping, g_kept.keeping);
    std::swap(dropped.dropping, g_kept.dropping);
}

}  // namespace quenby::extension
