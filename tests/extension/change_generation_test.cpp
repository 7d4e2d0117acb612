#include "change_generation.h"

#include <gtest/gtest.h>

namespace quenby {
namespace {

constexpr wchar_t kKey[] = L"Software\\QuenbyTests\\ChangeGeneration";

// A change is seen by the very next read, whether or not the background wait ran since, and
// the number holds while nothing changes; a key that is missing keeps nothing (0) until it
// is made.
TEST(ChangeGeneration, EveryChangeMovesItOnAtOnceAndNothingElseDoes) {
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    ChangeGeneration generation({{{HKEY_CURRENT_USER, kKey}}});
    EXPECT_EQ(0u, generation.Current()) << "the key is missing";

    RegKey key;
    ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, kKey));
    const unsigned long long first = generation.Current();
    EXPECT_NE(0u, first);
    EXPECT_EQ(first, generation.Current()) << "nothing changed";

    unsigned long long last = first;
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(ERROR_SUCCESS, key.SetString(L"v", std::to_wstring(i)));
        const unsigned long long now = generation.Current();
        EXPECT_GT(now, last) << "change " << i << " is seen by the read right after it";
        last = now;
        if (i % 10 == 0) Sleep(20);  // the background wait has moved it on by then
    }
    Sleep(50);
    EXPECT_EQ(last, generation.Current()) << "no change since";

    RegKey sub;
    ASSERT_EQ(ERROR_SUCCESS, sub.Create(key.Get(), L"below"));
    EXPECT_GT(generation.Current(), last) << "a subkey made below it";
    generation.Stop();
    key.Close();
    sub.Close();
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
}

}  // namespace
}  // namespace quenby
