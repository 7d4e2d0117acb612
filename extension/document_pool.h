// DOM documents used again by later requests instead of made anew (a new one costs about as
// much as the rest of a small request). Each load replaces a document's whole content, and a
// document is lent to one request at a time. Documents that keep white space and documents
// that drop it are kept apart.
#pragma once

#include "held_documents.h"
#include "raii.h"
#include "xml_dom.h"

namespace quenby::extension {

// A document of the DOM document class with that white-space setting, empty or holding an
// earlier request's content: the borrower loads it before use. Given back when it goes.
class LentDocument {
  public:
    explicit LentDocument(xml::WhiteSpace whiteSpace);
    LentDocument(const LentDocument&) = delete;
    LentDocument& operator=(const LentDocument&) = delete;
    ~LentDocument();

    IXMLDOMDocument* Get() const { return doc_.Get(); }

    // A new, empty document in place of the lent one, which is let go: for a load that
    // failed, after which what a reused document still holds is not known.
    void ReplaceByNew();
    // Frees what it holds, for a borrower done with it once nobody waits for the request.
    void Empty() const { xml::Empty(doc_.Get()); }

  private:
    ComPtr<IXMLDOMDocument> doc_;
    xml::WhiteSpace whiteSpace_;
};

// The documents of requests, which keep white space; a request of the shape of an earlier
// one is given that one's tree with its own values.
xml::HeldDocuments& RequestDocuments();

// Releases every kept document (before the extension unloads).
void ReleaseKeptDocuments();

}  // namespace quenby::extension
