// What the writers put into markup without asking the DOM: the names and texts they vouch
// for are ones the DOM takes, the values they write are ones it reads back unchanged, and
// what they refuse as a value XML cannot carry the DOM refuses too.
#include "markup_fuzz.h"
#include "plain_markup.h"
#include "com_owners.h"
#include "errors.h"
#include "text_conversion.h"
#include "soap_names.h"
#include "value_text.h"
#include "xml_dom.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

using namespace quenby;

namespace {

std::optional<std::wstring> DomText(const std::string& utf8) {
    auto doc = xml::NewDocument(xml::DocumentKind::FreeThreaded, xml::WhiteSpace::Keep);
    try {
        if (!xml::LoadUtf8Text(doc.Get(), utf8)) return std::nullopt;
    } catch (const HResultError&) {
        return std::nullopt;
    }
    return xml::Text(xml::DocumentElement(doc.Get()).Get());
}

bool DomTakes(const std::string& utf8) { return DomText(utf8).has_value(); }

// Each character as a character reference, a lone surrogate as one of its own: the one way
// a document could hold a character that has no UTF-8 form.
std::string CharacterReferences(const std::wstring& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        char ref[16];
        std::snprintf(ref, sizeof ref, "&#x%X;", c);
        out += ref;
    }
    return out;
}

std::string Utf8(const std::wstring& text) {
    return WideToAnsi(text.data(), static_cast<int>(text.size()), CP_UTF8);
}

class PlainMarkup : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(com_.hr())); }
    ComInit com_{COINIT_MULTITHREADED};
};

}  // namespace

// A plain name is taken as an element's name, with a prefix and without; the others
// are left to the DOM, which refuses some of them and takes others.
TEST_F(PlainMarkup, PlainNamesAreNamesToTheDom) {
    struct Case {
        std::string name;
        bool plain;
    };
    const Case cases[] = {
        {"a", true},
        {"_", true},
        {"Add", true},
        {"get_Value2", true},
        {"a-b.c", true},
        {"Z9", true},
        {std::string(kMostPlainName, 'n'), true},
        {std::string(kMostPlainName + 1, 'n'), false},
        {"", false},
        {"1st", false},
        {"-a", false},
        {".a", false},
        {"a b", false},
        {"a:b", false},
        {"a<b", false},
        {"a&b", false},
        {"a\"b", false},
        {"a/b", false},
        {"\xC3\xA9t\xC3\xA9", false},
        {"a\xC2\xB7", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.plain, IsPlainName(c.name)) << c.name;
        if (!c.plain) continue;
        EXPECT_TRUE(DomTakes("<" + c.name + "/>")) << c.name;
        EXPECT_TRUE(DomTakes("<" + c.name + ">x</" + c.name + ">")) << c.name;
        EXPECT_TRUE(
            DomTakes("<p:" + c.name + " xmlns:p=\"urn:p\"><" + c.name + "/></p:" + c.name + ">"))
            << c.name;
    }
    // No writer may put these into a tag; the writers leave them to the DOM.
    for (const char* refused : {"1st", "a b", "a<b", "a&b", "a\"b", "a/b", "-a"})
        EXPECT_FALSE(DomTakes(std::string("<") + refused + "/>")) << refused;
    // And these the DOM takes, so that refusing them would refuse a call it serves.
    for (const char* taken : {"\xC3\xA9t\xC3\xA9", "a\xC2\xB7"})
        EXPECT_TRUE(DomTakes(std::string("<") + taken + "/>")) << taken;
}

// A plain prefix is declared beside the packet's standard ones and used; a standard one
// declared again is an attribute twice, which no DOM takes.
TEST_F(PlainMarkup, PlainPrefixesAreDeclaredBesideTheStandardOnes) {
    const std::string standard =
        " xmlns:SOAP-ENV=\"urn:e\" xmlns:SOAP-ENC=\"urn:c\" xmlns:xsi=\"urn:x\" "
        "xmlns:COM=\"urn:o\"";
    struct Case {
        std::string prefix;
        bool plain;
    };
    const Case cases[] = {
        {"m", true},      {"x", true},        {"xm", true},        {"mxml", true},
        {"SOAP", true},   {"soap-env", true}, {"SOAP-ENV", false}, {"SOAP-ENC", false},
        {"xsi", false},   {"COM", false},     {"xml", false},      {"XmL2", false},
        {"xmlns", false}, {"a:b", false},     {"", false},         {"1", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.plain, IsPlainPrefix(c.prefix)) << c.prefix;
        if (!c.plain) continue;
        EXPECT_TRUE(DomTakes("<SOAP-ENV:E" + standard + " xmlns:" + c.prefix + "=\"urn:m\"><" +
                             c.prefix + ":a/></SOAP-ENV:E>"))
            << c.prefix;
    }
    for (const char* twice : StandardPrefixes)
        EXPECT_FALSE(DomTakes("<SOAP-ENV:E" + standard + " xmlns:" + twice + "=\"urn:m\"/>"))
            << twice;
}

// Plain text stands as it is in an attribute, a namespace declaration and character data.
TEST_F(PlainMarkup, PlainTextStandsAsItIs) {
    struct Case {
        std::wstring text;
        bool plain;
    };
    const Case cases[] = {
        {L"{8F5C33CB-7935-411D-8B70-B104DDD372AF}", true},
        {L"{793DB1E6-CE85-44CF-B71A-E62E0CEB4FB6}:Add", true},
        {L"urn:a/b#c_d.e", true},
        {L"", false},
        {L"a b", false},
        {L"a&b", false},
        {L"a<b", false},
        {L"a>b", false},
        {L"a\"b", false},
        {L"a'b", false},
        {L"\xE9", false},
        {L"\x17B", false},  // one byte of it alone would be "{"
        {L"a]]", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.plain, IsPlainText(c.text)) << WideToAnsi(c.text);
        const std::string narrow = Utf8(c.text);
        EXPECT_EQ(c.plain, IsPlainText(narrow)) << narrow;
        if (!c.plain) continue;
        EXPECT_TRUE(
            DomTakes("<e xmlns:p=\"" + narrow + "\" a=\"" + narrow + "\">" + narrow + "</e>"))
            << narrow;
    }
}

// Random strings of every class of character: a string is XML text exactly when the DOM
// takes its characters, and then both forms the writers give it read back as the string.
TEST_F(PlainMarkup, ValuesAreWhatTheDomReadsBack) {
    test::MarkupFuzz fuzz(1);
    int carried = 0, refused = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::wstring value = fuzz.Value();
        const bool text = IsXmlText(value.data(), value.size());
        const std::string what = "value " + std::to_string(i);
        EXPECT_EQ(text, DomTakes("<a>" + CharacterReferences(value) + "</a>")) << what;
        if (!text) {
            ++refused;
            continue;
        }
        ++carried;
        const std::string utf8 = Utf8(value);
        EXPECT_EQ(value, DomText("<a>" + EscapeCharacterData(utf8) + "</a>")) << what;
        EXPECT_EQ(value, DomText("<a><![CDATA[" + CdataContents(utf8) + "]]></a>")) << what;
    }
    EXPECT_GT(carried, 0);
    EXPECT_GT(refused, 0);
}

// A name of plain characters only, yet the DOM refuses it: a name past a length of its own.
// So no writer vouches for a long name; a text holding one goes to the DOM.
TEST_F(PlainMarkup, TheDomRefusesANamePastItsLimit) {
    EXPECT_TRUE(DomTakes("<" + std::string(kMostPlainName, 'n') + "/>"));
    EXPECT_TRUE(DomTakes("<" + std::string(50'000, 'n') + "/>"));
    EXPECT_FALSE(DomTakes("<" + std::string(50'001, 'n') + "/>"));
}
