// The identity that decides whether a kept parse of a file may be used again: every kind of
// change gives another one, and a file changed too recently has none, so nothing read from
// it is kept.
#include "file_identity.h"
#include "text_conversion.h"
#include "wine_test.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace quenby;
using namespace quenby::test;

namespace {

// Until each file has an identity; false when one never settles.
bool WaitUntilSettled(const std::vector<std::wstring>& paths) {
    for (int i = 0; i < 100; ++i) {
        bool all = true;
        for (const std::wstring& p : paths) all = all && FileIdentity::Of(p).has_value();
        if (all) return true;
        Sleep(100);
    }
    return false;
}

TEST(FileIdentity, AFileJustWrittenHasNoneUntilItSettlesThenKeepsOne) {
    TempDir dir;
    const std::wstring file = dir.File(L"a.xml");
    WriteFileBytes(file, "<Catalog/>");
    EXPECT_FALSE(FileIdentity::Of(file)) << "a change this recent could share its time stamp";
    ASSERT_TRUE(WaitUntilSettled({file}));
    const std::optional<FileIdentity> first = FileIdentity::Of(file);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, *FileIdentity::Of(file));
    const std::optional<std::string> read = ReadFileBytes(file);
    EXPECT_EQ(*first, *FileIdentity::Of(file)) << "reading is no change";
}

TEST(FileIdentity, EveryChangeOfASettledFileGivesAnother) {
    struct Case {
        const char* what;
        std::function<void(const std::wstring& file)> change;
    };
    const Case cases[] = {
        {"written in place, same size and last write time",
         [](const std::wstring& file) {
             const FILETIME written = LastWriteTime(file);
             WriteFileBytes(file, "<Catalog/ >");
             SetLastWriteTime(file, written);
         }},
        {"its last write time set to what it was",
         [](const std::wstring& file) { SetLastWriteTime(file, LastWriteTime(file)); }},
        {"replaced by a settled file of the same size and last write time",
         [](const std::wstring& file) {
             ASSERT_TRUE(
                 MoveFileExW((file + L".next").c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING));
         }},
    };
    TempDir dir;
    std::vector<std::wstring> files, all;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        files.push_back(dir.File(L"c" + std::to_wstring(i) + L".xml"));
        WriteFileBytes(files.back(), "<Catalog />");
        // The replacement is made before, so the move alone must tell it apart.
        const std::wstring next = files.back() + L".next";
        WriteFileBytes(next, "<Catalog/ >");
        SetLastWriteTime(next, LastWriteTime(files.back()));
        all.push_back(files.back());
        all.push_back(next);
    }
    // One wait for all: each case needs files older than the settling time.
    ASSERT_TRUE(WaitUntilSettled(all));
    std::vector<FileIdentity> before;
    for (const std::wstring& f : files) before.push_back(*FileIdentity::Of(f));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        cases[i].change(files[i]);
        EXPECT_FALSE(FileIdentity::Of(files[i])) << "changed just now";
    }
    ASSERT_TRUE(WaitUntilSettled(files));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_NE(before[i], *FileIdentity::Of(files[i]));
    }
}

TEST(FileIdentity, TellsApartTwoFilesOfTheSameSizeAndStampsAndFollowsEachThroughARename) {
    TempDir dir;
    const std::wstring cur = dir.File(L"cur"), good = dir.File(L"good"), bad = dir.File(L"bad");
    ASSERT_TRUE(CreateDirectoryW(cur.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(bad.c_str(), nullptr));
    const std::wstring file = cur + L"\\catalog.xml";
    ASSERT_TRUE(
        WriteTwinFiles(file, "<Catalog a='1'/>", bad + L"\\catalog.xml", "<Catalog a='2'/>"));
    ASSERT_TRUE(WaitUntilSettled({file, bad + L"\\catalog.xml"}));
    const FileIdentity first = *FileIdentity::Of(file);
    const FileIdentity second = *FileIdentity::Of(bad + L"\\catalog.xml");
    EXPECT_NE(first, second);
    // `mv cur good; mv bad cur`: neither file changes, so both keep their identity at once.
    ASSERT_TRUE(MoveFileExW(cur.c_str(), good.c_str(), 0));
    ASSERT_TRUE(MoveFileExW(bad.c_str(), cur.c_str(), 0));
    const std::optional<FileIdentity> now = FileIdentity::Of(file);
    ASSERT_TRUE(now);
    EXPECT_EQ(second, *now);
    EXPECT_EQ(first, *FileIdentity::Of(good + L"\\catalog.xml"));
}

TEST(FileIdentity, NamesThatAreNoFullPathOfAPlainFileHaveNone) {
    TempDir dir;
    const std::wstring file = dir.File(L"lib.tlb");
    WriteFileBytes(file, "x");
    ASSERT_TRUE(WaitUntilSettled({file}));
    for (const std::wstring& name : {std::wstring(L"lib.tlb"), file + L"\\2", dir.Path(),
                                     dir.File(L"missing.tlb"), dir.File(L"*.tlb")})
        EXPECT_FALSE(FileIdentity::Of(name)) << WideToAnsi(name);
}

}  // namespace
