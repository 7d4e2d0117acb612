#include "taken_shapes.h"

#include "system_owners.h"
#include "xml_dom.h"

namespace quenby::xml {
namespace {

// More than the shapes of texts a process checks; past it all start over.
constexpr std::size_t kMostKept = 256;

}  // namespace

bool TakenShapes::Takes(IXMLDOMDocument* doc, const std::string& utf8, bool& loaded) {
    loaded = false;
    std::optional<std::string> skeleton = PlainSkeleton(utf8);
    if (skeleton) {
        Lock guard(lock_);
        if (taken_.count(*skeleton)) return true;
    }
    loaded = true;
    if (!LoadUtf8Text(doc, utf8)) return false;
    if (skeleton) {
        try {
            Lock guard(lock_);
            if (taken_.size() >= kMostKept) taken_.clear();
            taken_.insert(std::move(*skeleton));
        } catch (...) {
            // Not kept: the next text of this shape is loaded again.
        }
    }
    return true;
}

}  // namespace quenby::xml
