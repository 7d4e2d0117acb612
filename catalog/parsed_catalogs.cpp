#include "parsed_catalogs.h"

#include "com_owners.h"
#include "errors.h"
#include "kept_pool.h"
#include "system_owners.h"
#include "trace.h"

#include <vector>

namespace quenby::catalog {
namespace {

struct Kept {
    std::wstring path;
    ComPtr<IXMLDOMDocument> doc;
    std::map<std::wstring, CatalogAnswer> answers;
};

// Enough for every thread of a busy web server to have one of each catalog it reads.
// Never destroyed: at process exit the DOM's module may be gone before this one, and a
// release into it would fault. Forget empties it while both are loaded.
auto& g_kept = *new KeptPool<Kept, FileIdentity>(64);

}  // namespace

ParsedCatalog::ParsedCatalog(const std::wstring& path)
    : path_(path), identity_(FileIdentity::Of(path)) {
    // The identity is taken before the parse: a file replaced in between is parsed new and
    // kept under the older identity, which the next look at the file no longer matches.
    if (identity_) {
        auto of = [this](const Kept& k) { return k.path == path_; };
        if (auto kept = g_kept.Take(*identity_, of)) {
            doc_ = std::move(kept->doc);
            answers_ = std::move(kept->answers);
            QUENBY_TRACE_KEPT("Tallbook parsed catalog", true);
            return;
        }
    }
    QUENBY_TRACE_KEPT("Tallbook parsed catalog", false);
    ComPtr<IXMLDOMDocument> doc = xml::NewDocument(xml::DocumentKind::FreeThreaded);
    if (!xml::LoadFile(doc.Get(), path_)) throw HResultError(E_UNEXPECTED);
    doc_ = std::move(doc);
}

ParsedCatalog::~ParsedCatalog() {
    if (!identity_ || !doc_) return;
    try {
        g_kept.Give(*identity_, {path_, std::move(doc_), std::move(answers_)});
    } catch (...) {
        // Not kept (the entry could not be made): the next reader parses the file again.
    }
}

void ParsedCatalog::Forget() { g_kept.Clear(); }

}  // namespace quenby::catalog
