// A text is taken on sight only when the DOM took one of the same skeleton, and then the DOM
// takes it too.
#include "com_owners.h"
#include "errors.h"
#include "taken_shapes.h"
#include "xml_dom.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace quenby;

namespace {

// The reference answer, taken from a new document so that no earlier load can influence it. A
// false return and a thrown HResultError both count as a refusal.
bool DomTakes(const std::string& text) {
    auto doc = xml::NewDocument(xml::DocumentKind::FreeThreaded, xml::WhiteSpace::Keep);
    try {
        return xml::LoadUtf8Text(doc.Get(), text);
    } catch (const HResultError&) {
        return false;
    }
}

class TakenShapesTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(com_.hr())); }
    // Being a member, it is constructed before SetUp runs and outlives the test body, so the
    // documents a test creates are released while COM is still initialised.
    ComInit com_{COINIT_MULTITHREADED};
};

}  // namespace

TEST(PlainSkeleton, IsTheTagsWithEachRunOfPlainTextAsZero) {
    struct Case {
        const char* what;
        std::string text;
        std::optional<std::string> skeleton;
    };
    // Unlike in ValueShapeOf, blank runs and runs with a carriage return are replaced too:
    // "t\r\n", "u" and the closing tab each become 0. Without that, two texts differing only in
    // such runs would have different skeletons.
    const Case cases[] = {
        {"one element", "<a>x y</a>", "<a>0</a>"},
        {"runs between tags", "<a><b/>t\r\n<c k='v'>u</c>\t</a>", "<a><b/>0<c k='v'>0</c>0</a>"},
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
    // Comparing the optionals whole also covers the refused cases, as an empty one equals only
    // another empty one.
    for (const Case& c : cases) EXPECT_EQ(c.skeleton, xml::PlainSkeleton(c.text)) << c.what;
}

// After a text of each family, its variants: the answer is always the DOM's own.
TEST_F(TakenShapesTest, TakesWhatTheDomTakesAndNothingElse) {
    // The first text is tried before the others, so that its skeleton can be kept by the time the
    // variants arrive.
    struct Family {
        std::string first;
        std::vector<std::string> then;
    };
    const std::string ns = "<m:r xmlns:m=\"urn:q\" xmlns:s=\"urn:s\" s:k=\"1\">";
    // The first two variants change only plain runs and so share the first text's skeleton. The
    // rest each break or alter something: bare markup characters, "]]>" in text, a non-ASCII
    // character, a truncated UTF-8 sequence, a bad name, crossed end tags and an undeclared
    // prefix.
    const Family families[] = {
        {ns + "<v>1</v><w>2</w></m:r>",
         {ns + "<v>42</v><w>-7</w></m:r>", ns + "<v>x</v><w>\t</w></m:r>",
          ns + "<v>a & b</v><w>2</w></m:r>", ns + "<v>a < b</v><w>2</w></m:r>",
          ns + "<v>]]></v><w>2</w></m:r>", ns + "<v>\xC3\xA9</v><w>2</w></m:r>",
          ns + "<v>\xC3</v><w>2</w></m:r>", ns + "<v$>1</v$><w>2</w></m:r>",
          ns + "<v>1</w><w>2</v></m:r>", ns + "<p:v>1</p:v><w>2</w></m:r>"}},
        // Blanks are all that may stand outside the root.
        {"<a/>\n", {"<a/>x", "<a/>\n"}},
        {" <a/>", {"x<a/>"}},
        // Families the DOM refuses from the start: nothing of them is ever taken on sight.
        {"<a b=1>x</a>", {"<a b=1>y</a>", "<a b=1>0</a>"}},
        {"<a$>x</a$>", {"<a$>y</a$>"}},
        {"<p:a>x</p:a>", {"<p:a>y</p:a>"}},
        {"<a><b>x</a></b>", {"<a><b>y</a></b>"}},
    };
    // Shared by all families, so skeletons kept from earlier ones are still there when later texts
    // are judged.
    xml::TakenShapes shapes;
    for (const Family& f : families) {
        for (const std::string* text = &f.first; text;) {
            auto doc = xml::NewDocument(xml::DocumentKind::FreeThreaded, xml::WhiteSpace::Keep);
            bool loaded = false, taken = false;
            try {
                // If this throws, taken stays false, which matches how DomTakes reports a refusal.
                taken = shapes.Takes(doc.Get(), *text, loaded);
            } catch (const HResultError&) {
                EXPECT_TRUE(loaded) << *text;  // only a load may fail so
            }
            EXPECT_EQ(DomTakes(*text), taken) << *text;
            // Steps from first to then[0] and onward by pointer distance. With one variant, first
            // gives 0, then[0] gives 1, which is past the end, so text becomes null and the loop
            // stops.
            const size_t next = text == &f.first ? 0 : (text - f.then.data()) + 1;
            text = next < f.then.size() ? &f.then[next] : nullptr;
        }
    }
}

// A text of a kept skeleton with plain runs is not loaded again.
TEST_F(TakenShapesTest, LoadsATextOfAKeptShapeOnlyOnce) {
    xml::TakenShapes shapes;
    auto doc = xml::NewDocument(xml::DocumentKind::FreeThreaded, xml::WhiteSpace::Keep);
    bool loaded = false;
    // Nothing is kept yet, so the DOM has to load this text before its skeleton "<a><b>0</b></a>"
    // can count as taken.
    EXPECT_TRUE(shapes.Takes(doc.Get(), "<a><b>1</b></a>", loaded));
    EXPECT_TRUE(loaded);
    // The same skeleton with 22 in place of 1. The flag was left true by the call before, so the
    // check below also shows that Takes resets it.
    EXPECT_TRUE(shapes.Takes(doc.Get(), "<a><b>22</b></a>", loaded));
    EXPECT_FALSE(loaded);
    // A reference leaves a text without a skeleton, so it is loaded even though its tags match the
    // kept ones.
    EXPECT_TRUE(shapes.Takes(doc.Get(), "<a><b>x &amp; y</b></a>", loaded));
    EXPECT_TRUE(loaded);
}
