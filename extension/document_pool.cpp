#include "document_pool.h"

#include "kept_objects.h"

namespace quenby::extension {
namespace {

// Enough for every thread of a busy web server to have its request and its response.
constexpr std::size_t kMostKept = 64;

KeptObjects<IXMLDOMDocument>& Kept(xml::WhiteSpace w) {
    static auto& keeping = *new KeptObjects<IXMLDOMDocument>(kMostKept);
    static auto& dropping = *new KeptObjects<IXMLDOMDocument>(kMostKept);
    return w == xml::WhiteSpace::Keep ? keeping : dropping;
}

ComPtr<IXMLDOMDocument> NewRequestDocument() {
    return xml::NewDocument(xml::DocumentKind::Apartment, xml::WhiteSpace::Keep);
}

}  // namespace

xml::HeldDocuments& RequestDocuments() {
    static auto& requests = *new xml::HeldDocuments(kMostKept, NewRequestDocument);
    return requests;
}

LentDocument::LentDocument(xml::WhiteSpace whiteSpace) : whiteSpace_(whiteSpace) {
    doc_ = Kept(whiteSpace_).Take();
    if (!doc_) doc_ = xml::NewDocument(xml::DocumentKind::Apartment, whiteSpace_);
}

LentDocument::~LentDocument() { Kept(whiteSpace_).Give(std::move(doc_)); }

void LentDocument::ReplaceByNew() {
    doc_ = xml::NewDocument(xml::DocumentKind::Apartment, whiteSpace_);
}

void ReleaseKeptDocuments() {
    RequestDocuments().Clear();
    Kept(xml::WhiteSpace::Keep).Clear();
    Kept(xml::WhiteSpace::Drop).Clear();
}

}  // namespace quenby::extension
