#include "child_steps.h"

#include "com_owners.h"
#include "xml_dom.h"

#include <vector>

namespace quenby::surrogate {

namespace {

// Depth first, children in order: the matches come in document order, so the first one
// found is the first of them all.
ComPtr<IXMLDOMNode> Find(IXMLDOMNode* from, const std::vector<std::wstring>& steps, size_t i) {
    for (ComPtr<IXMLDOMNode> child = xml::FirstChild(from); child;
         child = xml::NextSibling(child.Get())) {
        if (!xml::IsElement(child.Get()) || xml::NodeName(child.Get()) != steps[i]) continue;
        if (i + 1 == steps.size()) return child;
        if (ComPtr<IXMLDOMNode> found = Find(child.Get(), steps, i + 1)) return found;
    }
    return nullptr;
}

}  // namespace

ComPtr<IXMLDOMNode> FindByChildSteps(IXMLDOMNode* from, const std::wstring& path) {
    std::vector<std::wstring> steps;
    for (size_t start = 0;;) {
        const size_t slash = path.find(L'/', start);
        steps.push_back(path.substr(start, slash - start));
        if (slash == std::wstring::npos) break;
        start = slash + 1;
    }
    for (const auto& s : steps)
        if (s.empty()) return nullptr;
    return Find(from, steps, 0);
}

}  // namespace quenby::surrogate
