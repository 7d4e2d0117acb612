#include "parsed_catalogs.h"

#include "com_owners.h"
#include "errors.h"
#include "system_owners.h"

#include <vector>

namespace quenby::catalog {
namespace {

struct Kept {
    std::wstring path;
    FileIdentity identity;
    ComPtr<IXMLDOMDocument> doc;
    std::map<std::wstring, CatalogAnswer> answers;
};

// Enough for every thread of a busy web server to have one of each catalog it reads.
constexpr std::size_t kMostKept = 64;

CriticalSection g_lock;
// Never destroyed: at process exit the DOM's module may be gone before this one, and a
// release into it would fault. Forget empties it while both are loaded.
std::vector<Kept>& g_kept = *new std::vector<Kept>();

}  // namespace

ParsedCatalog::ParsedCatalog(const std::wstring& path)
    : path_(path), identity_(FileIdentity::Of(path)) {
    // The identity is taken before the parse: a file replaced in between is parsed new and
    // kept under the older identity, which the next look at the file no longer matches.
    if (identity_) {
        Lock guard(g_lock);
        for (auto it = g_kept.begin(); it != g_kept.end();) {
            if (it->path != path_) {
                ++it;
            } else if (it->identity != *identity_) {
                it = g_kept.erase(it);
            } else {
                doc_ = std::move(it->doc);
                answers_ = std::move(it->answers);
                g_kept.erase(it);
                return;
            }
        }
    }
    ComPtr<IXMLDOMDocument> doc = xml::NewDocument(xml::DocumentKind::FreeThreaded);
    if (!xml::LoadFile(doc.Get(), path_)) throw HResultError(E_UNEXPECTED);
    doc_ = std::move(doc);
}

ParsedCatalog::~ParsedCatalog() {
    if (!identity_ || !doc_) return;
    try {
        Lock guard(g_lock);
        if (g_kept.size() < kMostKept)
            g_kept.push_back({path_, *identity_, std::move(doc_), std::move(answers_)});
    } catch (...) {
        // Not kept: the next reader parses the file again.
    }
}

void ParsedCatalog::Forget() {
    std::vector<Kept> dropped;
    {
        Lock guard(g_lock);
        dropped.swap(g_kept);
    }
}

}  // namespace quenby::catalog
