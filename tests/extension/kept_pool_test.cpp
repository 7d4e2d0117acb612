#include "file_identity.h"
#include "kept_pool.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quenby {
namespace {

struct Entry {
    std::string key;
    int value;
};

auto Of(const std::string& key) {
    return [key](const Entry& e) { return e.key == key; };
}

// Under generations: what a take under each generation finds after "a" was kept under 5.
TEST(KeptPool, AGenerationFindsOnlyWhatWasKeptUnderItAndALaterOneDropsEverything) {
    struct Case {
        unsigned long long keptUnder;
        unsigned long long takenUnder;
        bool found;
    };
    const Case cases[] = {
        {5, 5, true},   // the same generation
        {5, 6, false},  // a later one: nothing kept before it is handed out
        {5, 4, false},  // an earlier one: outdated itself
        {0, 0, false},  // 0: nothing may be kept
    };
    for (const Case& c : cases) {
        KeptPool<Entry, unsigned long long> pool(8);
        pool.Give(c.keptUnder, {"a", 1});
        EXPECT_EQ(c.found, pool.Take(c.takenUnder, Of("a")).has_value())
            << c.keptUnder << " then " << c.takenUnder;
    }
    // A later generation let the older entries go for good, not only hid them.
    KeptPool<Entry, unsigned long long> pool(8);
    pool.Give(5, {"a", 1});
    pool.Give(5, {"b", 2});
    EXPECT_FALSE(pool.TakeAny(6).has_value());
    pool.Give(5, {"c", 3});  // given under the outdated generation: not kept
    EXPECT_FALSE(pool.TakeAny(6).has_value());
}

// Under file identities: a take of one file under a new identity lets only that file's
// entries go; another file's stay.
TEST(KeptPool, AnIdentityIsOneFilesAndAnOutdatedEntryIsHandedBackWhenAsked) {
    const FileIdentity before{10, 1, 1}, after{10, 2, 2};
    KeptPool<Entry, FileIdentity> pool(8);
    pool.Give(before, {"a", 1});
    pool.Give(before, {"b", 2});
    std::vector<Entry> outdated;
    EXPECT_FALSE(pool.Take(after, Of("a"), &outdated).has_value());
    ASSERT_EQ(1u, outdated.size());
    EXPECT_EQ(1, outdated[0].value);
    EXPECT_FALSE(pool.Take(before, Of("a")).has_value()) << "the outdated entry is gone";
    const std::optional<Entry> b = pool.Take(before, Of("b"));
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(2, b->value);
}

// Each entry is lent once, newest first, and no more than `most` are kept.
TEST(KeptPool, EntriesAreLentOnceNewestFirstAndBounded) {
    KeptPool<Entry, NoStamp> pool(2);
    pool.Give({}, {"x", 1});
    pool.Give({}, {"x", 2});
    pool.Give({}, {"x", 3});  // beyond the bound
    std::optional<Entry> first = pool.TakeAny({});
    std::optional<Entry> second = pool.TakeAny({});
    ASSERT_TRUE(first && second);
    EXPECT_EQ(2, first->value);
    EXPECT_EQ(1, second->value);
    EXPECT_FALSE(pool.TakeAny({}).has_value());
    pool.Give({}, {"x", 4});
    pool.Clear();
    EXPECT_FALSE(pool.TakeAny({}).has_value());
}

}  // namespace
}  // namespace quenby
