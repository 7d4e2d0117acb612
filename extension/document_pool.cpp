#include "document_pool.h"

#include <vector>

namespace quenby::portico {
namespace {

// Enough for every thread of a busy web server to have its request and its response.
constexpr std::size_t kMostKept = 64;

CriticalSection g_lock;
// Never destroyed at process exit, when the DOM's module may be gone before this one;
// ReleaseKeptDocuments empties it while it is loaded.
auto& g_kept = *new std::vector<ComPtr<IXMLDOMDocument>>();

}  // namespace

ComPtr<IXMLDOMDocument> BorrowDocument() {
    {
        Lock guard(g_lock);
        if (!g_kept.empty()) {
            ComPtr<IXMLDOMDocument> doc = std::move(g_kept.back());
            g_kept.pop_back();
            return doc;
        }
    }
    return xml::NewDocument();
}

LentDocument::~LentDocument() {
    if (!doc_) return;
    try {
        Lock guard(g_lock);
        if (g_kept.size() < kMostKept) g_kept.push_back(std::move(doc_));
    } catch (...) {
        // Not kept: a later request makes a new one.
    }
}

void ReleaseKeptDocuments() {
    std::vector<ComPtr<IXMLDOMDocument>> dropped;
    Lock guard(g_lock);
    dropped.swap(g_kept);
}

}  // namespace quenby::portico
