// The object identifier's form, which both ends check before it goes into a header.
#include "object_identifier.h"

#include <gtest/gtest.h>

using namespace quenby;

namespace {

// 10 digits, 6 capitals, 6 small letters and 10 digits make exactly 32 characters, so both cases
// of the hexadecimal letters are covered and substr(1) leaves 31.
const std::string kDigits = "0123456789ABCDEFabcdef0123456789";

TEST(ObjectIdentifier, OnlyTheBoundedHeaderSafeFormIsAnIdentifier) {
    // An identifier is 32 hexadecimal digits, alone or after a route and one dot. The row with a
    // line break would start a header line of its own if it were accepted.
    const struct {
        std::string id;
        bool valid;
    } cases[] = {
        {kDigits, true},
        {"h1." + kDigits, true},
        {"node-7." + kDigits, true},
        {std::string(32, 'r') + "." + kDigits, true},
        {std::string(33, 'r') + "." + kDigits, false},  // route too long
        {"." + kDigits, false},                         // empty route
        {"h1" + kDigits, false},                        // no separator
        {"h1:" + kDigits, false},
        {"h 1." + kDigits, false},
        {"a.b." + kDigits, false},  // a dot inside the route
        {"h1\r\nX-Injected: 1." + kDigits, false},
        {kDigits.substr(1), false},        // 31 digits
        {kDigits.substr(1) + "G", false},  // not hexadecimal
        {"h1." + kDigits.substr(1), false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.valid, IsObjectIdText(c.id)) << c.id;
        // Widening character by character is enough because the rows hold only ASCII. The narrow
        // and the wide overload must give the same verdict.
        EXPECT_EQ(c.valid, IsObjectIdText(std::wstring(c.id.begin(), c.id.end()))) << c.id;
    }
}

TEST(ObjectIdentifier, ARouteIsOneToThirtyTwoLettersDigitsOrDashes) {
    // The limits are tried from both sides: 32 letters pass, 33 and none do not. The accented
    // letter is refused because only ASCII letters count.
    const struct {
        std::wstring route;
        bool valid;
    } cases[] = {
        {L"h1", true},
        {L"east-2", true},
        {std::wstring(32, L'Z'), true},
        {L"", false},
        {std::wstring(33, L'Z'), false},
        {L"h.1", false},
        {L"h_1", false},
        {L"h 1", false},
        {L"h\u00e91", false},
    };
    // The message shows the length only, and the last four rows share length 3.
    for (const auto& c : cases) EXPECT_EQ(c.valid, IsObjectRoute(c.route)) << c.route.size();
}

}  // namespace
