#include "text_conversion.h"

#include <gtest/gtest.h>

#include <string>

using namespace quenby;

namespace {

struct Coded {
    const char* name;
    UINT codePage;
    std::string bytes;
    std::wstring text;
};

const Coded kCoded[] = {
    {"western", 1252, "caf\xE9", L"caf\u00E9"},
    {"cyrillic", 1251, "\xC4\xE0", L"\u0414\u0430"},
    {"utf-8", CP_UTF8, "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", L"\u00E9t\u00E9 \u20AC"},
    {"embedded zero", CP_UTF8, std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    {"empty", 1252, "", L""},
};

}  // namespace

TEST(TextConversion, NamedCodePagesConvertBothWays) {
    for (const Coded& c : kCoded) {
        EXPECT_EQ(c.text, AnsiToWide(c.bytes, c.codePage)) << c.name;
        EXPECT_EQ(c.bytes, WideToAnsi(c.text, c.codePage)) << c.name;
        std::wstring out = L"stale";
        EXPECT_TRUE(NarrowToWide(c.bytes.data(), static_cast<int>(c.bytes.size()), c.codePage, out))
            << c.name;
        EXPECT_EQ(c.text, out) << c.name;
    }
    EXPECT_EQ("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", Utf8FromWide(L"\u00E9t\u00E9 \u20AC"));
}

TEST(TextConversion, ACodePageThatCannotReadTheBytesIsARefusalNotEmptyText) {
    ASSERT_FALSE(IsValidCodePage(12345));
    std::wstring out = L"stale";
    EXPECT_FALSE(NarrowToWide("abc", 3, 12345, out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(L"", AnsiToWide("abc", 3, 12345));
}

TEST(TextConversion, AnsiTextBecomesUtf8OfTheSameCharacters) {
    const std::string ascii("Add \0x", 6);
    EXPECT_EQ(ascii, Utf8FromAnsi(ascii));
    for (const std::string ansi : {"caf\xE9", "\xC4\xE0z", "\x80"}) {
        const std::string utf8 = Utf8FromAnsi(ansi);
        EXPECT_NE(ansi, utf8);
        EXPECT_EQ(AnsiToWide(ansi), AnsiToWide(utf8, CP_UTF8)) << ansi;
    }
}

TEST(TextConversion, Utf16BytesReadInTheirCodePagesOrder) {
    const Coded cases[] = {
        {"little-endian", kCodePageUtf16Le, std::string("A\0\xAC\x20", 4), L"A\u20AC"},
        {"big-endian", kCodePageUtf16Be, std::string("\0A\x20\xAC", 4), L"A\u20AC"},
        {"odd last byte left out", kCodePageUtf16Le, std::string("A\0B", 3), L"A"},
    };
    for (const Coded& c : cases) EXPECT_EQ(c.text, Utf16Text(c.bytes, c.codePage)) << c.name;
}
