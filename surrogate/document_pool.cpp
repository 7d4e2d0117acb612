#include "document_pool.h"

#include "com_owners.h"
#include "xml_dom.h"

namespace quenby::surrogate {

namespace {

// More than the calls that run at once in any client seen; beyond it documents are let go.
constexpr size_t kKept = 32;

ComPtr<IXMLDOMDocument> NewDocument() {
    // A caller's thread outside any apartment still gets its document. Both uses carry
    // values, whose blanks must survive the load.
    ComInit com(COINIT_MULTITHREADED);
    return xml::NewDocument(xml::DocumentKind::FreeThreaded, xml::WhiteSpace::Keep);
}

}  // namespace

xml::HeldDocuments& Documents(DocumentUse use) {
    // Outlive every static user.
    static auto& request = *new xml::HeldDocuments(
        kKept, NewDocument, xml::HeldDocuments::Emptying::OnReturn, "Callward request check");
    // A response's tree is freed while a later call waits for its own (EmptyOneIdle).
    static auto& response = *new xml::HeldDocuments(
        kKept, NewDocument, xml::HeldDocuments::Emptying::WhenIdle, "Callward response");
    return use == DocumentUse::Request ? request : response;
}

void ReleasePooledDocuments() {
    Documents(DocumentUse::Request).Clear();
    Documents(DocumentUse::Response).Clear();
}

}  // namespace quenby::surrogate
