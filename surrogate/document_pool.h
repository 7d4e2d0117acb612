// Free-threaded DOM documents for the calls' requests and responses. Creating a document
// costs ten times a load into one, so a call borrows one that an earlier call gave back;
// a load replaces everything a document held, and a response of the shape of an earlier one
// is given that one's tree with its own values. Each use has its own documents, so that a
// property one use sets never reaches the other.
#pragma once

#include "held_documents.h"

namespace quenby::surrogate {

enum class DocumentUse { Request, Response };

// The documents of one use; a lease borrows one or makes one, and throws when none can be
// made.
xml::HeldDocuments& Documents(DocumentUse use);

// Releases the documents nobody borrowed, for a module that may unload.
void ReleasePooledDocuments();

}  // namespace quenby::surrogate
