#include "errors.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quenby {
namespace {

// A raised failure names the place that raised it: the line of the Check or of the throw, in
// this file. A success code passes through Check unchanged.
TEST(ErrorPlace, AFailureCarriesTheFileAndLineThatRaisedIt) {
    int line = 0;
    try {
        line = __LINE__ + 1;
        Check(E_ACCESSDENIED);
        FAIL() << "not raised";
    } catch (const HResultError& e) {
        EXPECT_EQ(E_ACCESSDENIED, e.hr());
        EXPECT_EQ(line, e.Line());
        EXPECT_NE(nullptr, std::strstr(e.File(), "error_place_test.cpp")) << e.File();
    }
    try {
        line = __LINE__ + 1;
        throw HResultError(E_OUTOFMEMORY, "note");
    } catch (const HResultError& e) {
        EXPECT_EQ(line, e.Line());
        EXPECT_STREQ("note", e.what());
    }
    for (HRESULT success : {S_OK, S_FALSE}) EXPECT_EQ(success, Check(success));
}

}  // namespace
}  // namespace quenby
