#include "document_pool.h"

#include "kept_objects.h"
#include "xml_dom.h"

namespace quenby::surrogate {

namespace {

// More than the calls that run at once in any client seen; beyond it documents are let go.
constexpr size_t kKept = 32;

KeptObjects<IXMLDOMDocument>& Documents(DocumentUse use) {
    // Outlive every static user.
    static auto& request = *new KeptObjects<IXMLDOMDocument>(kKept);
    static auto& response = *new KeptObjects<IXMLDOMDocument>(kKept);
    return use == DocumentUse::Request ? request : response;
}

}  // namespace

PooledDocument::PooledDocument(DocumentUse use) : use_(use) {
    doc_ = Documents(use_).Take();
    if (doc_) return;
    // A caller's thread outside any apartment still gets its document. Both uses carry
    // values, whose blanks must survive the load.
    ComInit com(COINIT_MULTITHREADED);
    doc_ = xml::NewDocument(xml::DocumentKind::FreeThreaded, xml::WhiteSpace::Keep);
}

PooledDocument::~PooledDocument() { Documents(use_).Give(std::move(doc_)); }

void PooledDocument::Empty() const { xml::Empty(doc_.Get()); }

void EmptyIdleDocument(DocumentUse use) {
    ComPtr<IXMLDOMDocument> doc = Documents(use).Take();
    if (!doc) return;
    xml::Empty(doc.Get());
    Documents(use).Give(std::move(doc));
}

void ReleasePooledDocuments() {
    Documents(DocumentUse::Request).Clear();
    Documents(DocumentUse::Response).Clear();
}

}  // namespace quenby::surrogate
