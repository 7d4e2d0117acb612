// Reads a reply the way the client does: through the DOM, by structure, names and texts.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quenby::test {

struct ResponseShape {
    bool parsed = false;
    std::string envelopeName;      // as written, prefix included
    std::string elementName;       // the Body's child, as written
    std::string elementNamespace;  // its namespace URI
    std::string encodingStyle;
    bool hasHeader = false;
    std::vector<std::pair<std::string, std::string>> accessors;  // UTF-8 texts, in order

    std::string Value(const std::string& name) const;
};

ResponseShape ReadResponse(const std::string& utf8Text);

}  // namespace quenby::test
