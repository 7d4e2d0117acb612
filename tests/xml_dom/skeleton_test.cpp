// Which texts have a skeleton: tags only, with plain text inside one root element.
#include "skeleton.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace quenby;

// Checks which texts ValueShapeOf accepts and what skeleton it gives them; std::nullopt marks a
// text that must have none.
TEST(ValueShape, IsTheTagsWithEachValueRunAsZero) {
    struct Case {
        const char* what;
        std::string text;
        std::optional<std::string> skeleton;
    };
    // In the second case only "u" becomes 0: the run "t\r\n" holds a carriage return and the last
    // run is a lone tab, so both stay as written. The final two cases pin the length limit from
    // both sides, with 4096 characters accepted and 4097 not.
    const Case cases[] = {
        {"one element", "<a>x y</a>", "<a>0</a>"},
        {"runs between tags", "<a><b/>t\r\n<c k='v'>u</c>\t</a>",
         "<a><b/>t\r\n<c k='v'>0</c>\t</a>"},
        {"a '>' in a quoted attribute", "<a x=\"1>2\">t</a>", "<a x=\"1>2\">0</a>"},
        {"a '/' ending a quoted attribute", "<a x=\"/\">t</a>", "<a x=\"/\">0</a>"},
        {"an empty root", "<a/>", "<a/>"},
        {"text before the root", " <a/>", std::nullopt},
        {"text after the root", "<a/>\n", std::nullopt},
        {"a second root", "<a/><b/>", std::nullopt},
        {"an unclosed root", "<a><b></b>", std::nullopt},
        {"more ends than starts", "<a></a></a>", std::nullopt},
        {"a declaration", "<?xml version=\"1.0\"?><a/>", std::nullopt},
        {"a section", "<a><![CDATA[x]]></a>", std::nullopt},
        {"a comment", "<a><!-- c --></a>", std::nullopt},
        {"a reference", "<a>x &amp; y</a>", std::nullopt},
        {"a ']'", "<a>]]></a>", std::nullopt},
        {"a non-ASCII character", "<a>\xC3\xA9</a>", std::nullopt},
        {"a control character", "<a>\x01</a>", std::nullopt},
        {"a '<' inside a tag", "<a <b>x</a>", std::nullopt},
        {"an unended tag", "<a>x</a", std::nullopt},
        {"the longest plain run", "<a>" + std::string(4096, 'x') + "</a>", "<a>0</a>"},
        {"a longer run", "<a>" + std::string(4097, 'x') + "</a>", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<xml::ValueShape> shape = xml::ValueShapeOf(c.text);
        // Presence is compared first, because the dereferences below need both optionals to hold a
        // value. A mismatch ends the test at that case.
        ASSERT_EQ(c.skeleton.has_value(), shape.has_value()) << c.what;
        if (!shape) continue;
        EXPECT_EQ(*c.skeleton, shape->skeleton) << c.what;
    }
}
