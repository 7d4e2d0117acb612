// DOM documents used again by later requests instead of made anew (a new one costs about as
// much as the rest of a small request). A document is lent to one request at a time; each
// use has its own documents, all of which keep white space.
#pragma once

#include "held_documents.h"

namespace quenby::extension {

// The store (a member of kept_stores.h).
struct DocumentPool {
    DocumentPool();
    xml::HeldDocuments requests;
    xml::HeldDocuments responseChecks;
};

// The documents of requests; a request of the shape of an earlier one is given that one's
// tree with its own values.
xml::HeldDocuments& RequestDocuments();

// The documents of the response's check.
xml::HeldDocuments& ResponseCheckDocuments();

}  // namespace quenby::extension
