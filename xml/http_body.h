// An HTTP body as the DOM reads it: its text in the charset its Content-Type value names, and
// its load, which spares decoding a UTF-8 body that the parser can take as it stands.
#pragma once

#include "held_documents.h"

#include <string>

namespace quenby::xml {

// A body as text, in the charset its Content-Type value names (UTF-8 when it names none or
// one the platform's request component does not know), without a UTF-8 byte order mark.
std::wstring BodyText(const std::string& body, const std::string& contentType);
// Loads a body into a lent document, which may reuse the tree of a text of the same shape:
// the same load, answer and tree as LoadText of BodyText, without decoding a UTF-8 body that
// the parser can take as it stands.
bool LoadBody(HeldDocuments::Lease& doc, const std::string& body, const std::string& contentType);

}  // namespace quenby::xml
