#include "document_pool.h"

#include "com_owners.h"
#include "kept_stores.h"
#include "xml_dom.h"

namespace quenby::extension {
namespace {

// Enough for every thread of a busy web server to have its request and its response.
constexpr std::size_t kMostKept = 64;

ComPtr<IXMLDOMDocument> NewDocument() {
    return xml::NewDocument(xml::DocumentKind::Apartment, xml::WhiteSpace::Keep);
}

}  // namespace

// A response check's tree is freed once the reply is out (EmptyOneIdle).
DocumentPool::DocumentPool()
    : requests(kMostKept, NewDocument, xml::HeldDocuments::Emptying::OnReturn, "Portico request"),
      responseChecks(kMostKept, NewDocument, xml::HeldDocuments::Emptying::WhenIdle,
                     "Portico response check") {}

xml::HeldDocuments& RequestDocuments() { return Kept().documents.requests; }

xml::HeldDocuments& ResponseCheckDocuments() { return Kept().documents.responseChecks; }

}  // namespace quenby::extension
