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

  private:
    DocumentUse use_;
    ComPtr<IXMLDOMDocument> doc_;
};

// Releases the documents nobody borrowed, for a module that may unload.
void ReleasePooledDocuments();

}  // namespace quenby::surrogate
