// Free-threaded DOM documents for the calls' requests and responses. Creating a document
// costs ten times a load into one, so a call borrows one that an earlier call gave back;
// a load replaces everything a document held. Each use has its own documents, so that a
// property one use sets never reaches the other.
#pragma once

#include "raii.h"

#include <msxml2.h>

namespace quenby::surrogate {

enum class DocumentUse { Request, Response };

class PooledDocument {
  public:
    // Borrows a document or makes one; throws when none can be made.
    explicit PooledDocument(DocumentUse use);
    PooledDocument(const PooledDocument&) = delete;
    PooledDocument& operator=(const PooledDocument&) = delete;
    ~PooledDocument();
    IXMLDOMDocument* Get() const { return doc_.Get(); }
    // Frees what it holds, for a borrower that no longer needs it and would otherwise wait.
    void Empty() const;

  private:
    DocumentUse use_;
    ComPtr<IXMLDOMDocument> doc_;
};

// Frees what one document nobody borrowed holds, so that the next load into it need not.
void EmptyIdleDocument(DocumentUse use);

// Releases the documents nobody borrowed, for a module that may unload.
void ReleasePooledDocuments();

}  // namespace quenby::surrogate
