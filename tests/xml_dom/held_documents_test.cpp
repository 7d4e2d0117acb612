// A lent document that reuses the tree of a text of the same shape holds what a load of the
// text would have made: the same answer, the same nodes, the same serialization.
#include "held_documents.h"
#include "com_owners.h"
#include "errors.h"
#include "xml_dom.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace quenby;

namespace {

ComPtr<IXMLDOMDocument> Keeping() {
    return xml::NewDocument(xml::DocumentKind::FreeThreaded, xml::WhiteSpace::Keep);
}
ComPtr<IXMLDOMDocument> Dropping() {
    return xml::NewDocument(xml::DocumentKind::FreeThreaded, xml::WhiteSpace::Drop);
}

// Every node below `node` in document order: its type, name, data and attributes.
void Dump(IXMLDOMNode* node, std::wstring& out) {
    for (ComPtr<IXMLDOMNode> c = xml::FirstChild(node); c; c = xml::NextSibling(c.Get())) {
        out += L"[" + std::to_wstring(xml::NodeType(c.Get())) + L" " + xml::NodeName(c.Get());
        if (xml::IsElement(c.Get())) {
            for (const auto& a : xml::Attributes(c.Get())) out += L" " + a.name + L"=" + a.value;
            out += L" typed=" + xml::TypedValue(c.Get());
        } else {
            out += L" '" + xml::NodeValue(c.Get()) + L"'";
        }
        Dump(c.Get(), out);
        out += L"]";
    }
}

struct Loaded {
    bool taken = false;
    std::wstring tree;
    std::wstring xml;
};

Loaded What(IXMLDOMDocument* doc, bool taken) {
    Loaded l;
    l.taken = taken;
    Dump(doc, l.tree);
    l.xml = xml::Xml(doc);
    return l;
}

Loaded Fresh(const std::string& text, ComPtr<IXMLDOMDocument> (*make)()) {
    ComPtr<IXMLDOMDocument> doc = make();
    bool taken = false;
    try {
        taken = xml::LoadUtf8Text(doc.Get(), text);
    } catch (const HResultError&) {
    }
    return What(doc.Get(), taken);
}

class HeldDocumentsTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(com_.hr())); }
    ComInit com_{COINIT_MULTITHREADED};
};

// The first text node's data, read through a node of the tree as it was before.
std::wstring DataOf(const ComPtr<IXMLDOMNode>& text) { return xml::NodeValue(text.Get()); }

ComPtr<IXMLDOMNode> FirstText(IXMLDOMDocument* doc) {
    ComPtr<IXMLDOMNode> n = xml::FirstChild(doc);
    while (n && xml::NodeType(n.Get()) != NODE_TEXT) n = xml::FirstChild(n.Get());
    return n;
}

}  // namespace

TEST(ValueShape, WritesValuesAsZeroAndKeepsLayout) {
    struct Case {
        const char* what;
        std::string text;
        std::optional<std::string> skeleton;
        std::vector<bool> isValue;
    };
    const Case cases[] = {
        {"one value", "<a>5</a>", "<a>0</a>", {true}},
        {"blanks around a value", "<a> 5\t</a>", "<a>0</a>", {true}},
        {"a line feed inside a value", "<a>x\ny</a>", "<a>0</a>", {true}},
        {"layout between elements",
         "<a>\r\n <b>x</b>\n</a>",
         "<a>\r\n <b>0</b>\n</a>",
         {false, true, false}},
        {"a value with a CR", "<a>x\r\ny</a>", "<a>x\r\ny</a>", {false}},
        {"blanks only", "<a> </a>", "<a> </a>", {false}},
        {"no runs", "<a><b/></a>", "<a><b/></a>", {}},
        {"a reference", "<a>&amp;</a>", std::nullopt, {}},
        {"a declaration", "<?xml version=\"1.0\"?><a>1</a>", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const std::optional<xml::ValueShape> shape = xml::ValueShapeOf(c.text);
        ASSERT_EQ(c.skeleton.has_value(), shape.has_value()) << c.what;
        if (!shape) continue;
        EXPECT_EQ(*c.skeleton, shape->skeleton) << c.what;
        EXPECT_EQ(c.isValue, shape->isValue) << c.what;
        EXPECT_EQ(shape->runs.size(), shape->isValue.size()) << c.what;
    }
}

// One lease after another over texts of a few shapes, back and forth, in documents that keep
// white space and in documents that drop it: each load gives what a fresh load gives.
TEST_F(HeldDocumentsTest, EachLoadGivesWhatAFreshLoadGives) {
    const std::string env =
        "<S:E xmlns:S=\"urn:s\" xmlns:m=\"urn:m\" xmlns:dt=\"urn:q:types\"><S:B><m:Add>";
    const std::string end = "</m:Add></S:B></S:E>";
    const std::vector<std::string> texts = {
        env + "<a>2</a><b>3</b>" + end,
        env + "<a>2</a><b>3</b>" + end,
        env + "<a>20</a><b>3</b>" + end,
        env + "<a> x y </a><b>\t3\n</b>" + end,
        env + "<a>2</a><b>3</b>" + end,
        env + "<a dt:dt=\"i4\">7</a><b>3</b>" + end,
        env + "<a dt:dt=\"i4\">8</a><b>3</b>" + end,
        env + "<a>\r\n</a><b>3</b>" + end,
        env + "<a> </a><b>3</b>" + end,
        env + "<a>x\r\ny</a><b>3</b>" + end,
        env + "<a>1 &amp; 2</a><b>3</b>" + end,
        env + "<a>5</a><b>6</b>" + end,
        env + "<c>5</c><b>6</b>" + end,
        env + "<a>5</a><b>6</b>" + end,
        env + "<a>5</a><b/>" + end,
        env + "<a>5</a><b>6</a>" + end,  // refused
        env + "<a>9</a><b>9</b>" + end,
        "<r>\n  <v>1</v>\n  <w>2</w>\n</r>",
        "<r>\n  <v>1</v>\n  <w>2</w>\n</r>",
        "<r>\n  <v>3</v>\n  <w>4</w>\n</r>",
        "<r>\n  <v>3</v><w>4</w>\n</r>",
        "<r>\n  <v>5</v>\n  <w>6</w>\n</r>",
    };
    for (auto make : {&Keeping, &Dropping}) {
        xml::HeldDocuments held(4, make);
        for (int round = 0; round < 2; ++round)
            for (const std::string& text : texts) {
                Loaded got;
                {
                    xml::HeldDocuments::Lease doc(held);
                    bool taken = false;
                    try {
                        taken = doc.LoadUtf8(text.data(), text.size());
                    } catch (const HResultError&) {
                    }
                    got = What(doc.Get(), taken);
                    if (round == 1) doc.Empty();
                }
                const Loaded want = Fresh(text, make);
                EXPECT_EQ(want.taken, got.taken) << text;
                EXPECT_EQ(want.tree, got.tree) << text;
                EXPECT_EQ(want.xml, got.xml) << text;
            }
    }
}

// The tree is reused from a shape's second text on, and only for a text of that shape; a text
// of another shape takes the document that holds one of its own when there is one.
TEST_F(HeldDocumentsTest, ReusesTheTreeOfATextOfTheSameShapeOnly) {
    xml::HeldDocuments held(4, Keeping);
    const std::string a1 = "<m><v>1</v></m>", a2 = "<m><v>2</v></m>", a3 = "<m><v>3</v></m>";
    const std::string b1 = "<n><v>1</v></n>", b2 = "<n><v>2</v></n>";
    auto load = [&](const std::string& text, ComPtr<IXMLDOMNode>* first = nullptr) {
        xml::HeldDocuments::Lease doc(held);
        EXPECT_TRUE(doc.LoadUtf8(text.data(), text.size())) << text;
        if (first) *first = FirstText(doc.Get());
    };
    ComPtr<IXMLDOMNode> before;
    load(a1, &before);
    load(a2);
    EXPECT_EQ(L"1", DataOf(before)) << "the first text of a shape is only loaded";
    load(a2, &before);
    load(a3);
    EXPECT_EQ(L"3", DataOf(before)) << "the tree held for a2 was not reused";
    load("<m><v>x &amp; y</v></m>");
    load(a1);
    EXPECT_EQ(L"3", DataOf(before)) << "a tree that was loaded over was refilled";
    {
        // Two documents, each holding a text of its own shape.
        xml::HeldDocuments::Lease one(held), two(held);
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(one.LoadUtf8(a1.data(), a1.size()));
            EXPECT_TRUE(two.LoadUtf8(b1.data(), b1.size()));
        }
        before = FirstText(two.Get());
    }
    load(a2);
    load(b2);
    EXPECT_EQ(L"2", DataOf(before)) << "the document holding b1 was not chosen";
}

// Emptying frees a tree that was loaded and is not held for reuse, whichever way it came.
TEST_F(HeldDocumentsTest, EmptyFreesEveryTreeButAHeldOne) {
    xml::HeldDocuments held(4, Keeping);
    auto emptied = [](xml::HeldDocuments::Lease& doc) {
        doc.Empty();
        return !xml::DocumentElement(doc.Get());
    };
    const std::string plain = "<m><v>1</v></m>", referring = "<m><v>1 &amp; 2</v></m>";
    {
        xml::HeldDocuments::Lease doc(held);
        EXPECT_TRUE(doc.LoadUtf8(referring.data(), referring.size()));
        EXPECT_TRUE(emptied(doc)) << "a loaded text";
        EXPECT_TRUE(doc.LoadText(L"<m/>"));
        EXPECT_TRUE(emptied(doc)) << "a text loaded as UTF-16";
        for (int i = 0; i < 2; ++i) EXPECT_TRUE(doc.LoadUtf8(plain.data(), plain.size()));
        EXPECT_FALSE(emptied(doc)) << "a tree held for the next text of its shape";
        EXPECT_TRUE(doc.LoadText(L"<m><v>1 &amp; 2</v></m>"));
        EXPECT_TRUE(emptied(doc)) << "a held tree loaded over";
    }
    {
        xml::HeldDocuments::Lease doc(held);
        EXPECT_TRUE(doc.LoadUtf8(referring.data(), referring.size()));
    }
    held.EmptyOneIdle();
    xml::HeldDocuments::Lease doc(held);
    EXPECT_FALSE(xml::DocumentElement(doc.Get())) << "an idle document was not emptied";
}

// A refused text leaves no document that held anything: the lease holds a new, empty one in
// its place, whichever load refused it, and the refused one is never lent again.
TEST_F(HeldDocumentsTest, ARefusedTextReplacesTheDocument) {
    const std::string good = "<m><v>1</v></m>", bad = "<m><v>1</v>";
    struct Case {
        const char* load;
        bool (*refuse)(xml::HeldDocuments::Lease&, const std::string&);
    };
    const Case cases[] = {
        {"LoadUtf8", [](xml::HeldDocuments::Lease& d,
                        const std::string& t) { return d.LoadUtf8(t.data(), t.size()); }},
        {"LoadText",
         [](xml::HeldDocuments::Lease& d, const std::string& t) {
             return d.LoadText(std::wstring(t.begin(), t.end()));
         }},
    };
    for (const Case& c : cases) {
        xml::HeldDocuments held(4, Keeping, xml::HeldDocuments::Emptying::WhenIdle);
        IXMLDOMDocument* refused = nullptr;
        {
            xml::HeldDocuments::Lease doc(held);
            for (int i = 0; i < 2; ++i) ASSERT_TRUE(c.refuse(doc, good)) << c.load;
            refused = doc.Get();
            EXPECT_FALSE(c.refuse(doc, bad)) << c.load;
            EXPECT_NE(refused, doc.Get()) << c.load << ": the refusing document is let go";
            EXPECT_FALSE(xml::DocumentElement(doc.Get())) << c.load << ": it holds nothing";
        }
        xml::HeldDocuments::Lease again(held);
        EXPECT_NE(refused, again.Get()) << c.load;
    }
}
