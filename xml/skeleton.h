// The markup of a text with its runs of plain text set apart: what decides the tree the DOM
// makes of it. A text has a skeleton when it is made only of start, end and empty-element
// tags, with one root element and text only inside it, each run of text between two tags
// being plain: printable ASCII and blanks, without "<", "&" or "]", at most 4,096 characters.
// Plain text is character data wherever text may stand inside an element, so two texts with
// the same skeleton are well-formed alike, and the DOM makes the same tree of both but for
// the data of the text nodes of their runs. Any other text has no skeleton.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenby::xml {

// The skeleton that keeps what a tree cannot be told apart by its text nodes' data alone:
// a run holding a CR (the load turns line ends into LF) or only blanks is written as it
// stands, every other run (a value) as "0".
struct ValueShape {
    std::string skeleton;
    std::vector<std::string_view> runs;  // every run, in document order
    std::vector<bool> isValue;           // for each run: written as "0"
};
std::optional<ValueShape> ValueShapeOf(std::string_view utf8);

}  // namespace quenby::xml
