// The node a "/"-joined path of element names selects below a node, found by child and
// sibling steps: the first match in document order, names compared as written, prefix
// included. Selecting by pattern costs the DOM twenty times as much here.
#pragma once

#include "com_owners.h"

#include <msxml2.h>

#include <string>

namespace quenby::surrogate {

// Null when nothing matches.
ComPtr<IXMLDOMNode> FindByChildSteps(IXMLDOMNode* from, const std::wstring& path);

}  // namespace quenby::surrogate
