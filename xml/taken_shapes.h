// Whether the DOM takes a text as a whole document, without a load for every text. A text
// made only of start, end and empty-element tags, with text between them inside its one root
// element, is well-formed exactly when any other text is that has the same tags in the same
// places and plain text between them (printable ASCII and blanks, without "<", "&" or "]"):
// plain text is well-formed wherever text may stand inside an element. So each user keeps
// the skeletons of the texts its DOM took (the text with every run of plain text as "0"),
// and takes a text of a kept skeleton with plain runs only on sight. Any other text is
// loaded, as always.
#pragma once

#include "system_owners.h"
#include "skeleton.h"

#include <msxml2.h>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace quenby::xml {

class TakenShapes {
  public:
    TakenShapes() = default;
    TakenShapes(const TakenShapes&) = delete;
    TakenShapes& operator=(const TakenShapes&) = delete;

    // True when the DOM takes the UTF-8 text (LoadUtf8Text's answer). `loaded` says whether
    // it was loaded into `doc`; when it was not, `doc` holds what it held before.
    bool Takes(IXMLDOMDocument* doc, const std::string& utf8, bool& loaded);

  private:
    CriticalSection lock_;
    std::unordered_set<std::string> taken_;
};

}  // namespace quenby::xml
