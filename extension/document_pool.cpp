#include "document_pool.h"

#include "com_owners.h"
#include "xml_dom.h"

namespace quenby::extension {
namespace {

// Enough for every thread of a busy web server to have its request and its response.
constexpr std::size_t kMostKept = 64;

ComPtr<IXMLDOMDocument> NewDocument() {
    return xml::NewDocument(xml::DocumentKind::Apartment, xml::WhiteSpace::Keep);
}

}  // namespace

xml::HeldDocuments& RequestDocuments() {
    static auto& requests = *new xml::HeldDocuments(kMostKept, NewDocument);
    return requests;
}

xml::HeldDocuments& ResponseCheckDocuments() {
    static auto& checks = *new xml::HeldDocuments(kMostKept, NewDocument);
    return checks;
}

void ReleaseKeptDocuments() {
    RequestDocuments().Clear();
    ResponseCheckDocuments().Clear();
}

}  // namespace quenby::extension
