// The identity that decides whether a kept parse of a file may be used again: every kind of
// change gives another one, and a file changed too recently has none, so nothing read from
// it is kept.
#include "file_identity.h"
#include "system_owners.h"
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

// A look answered from the path's stamps, without opening the file.
bool AnsweredFromStamps(const std::wstring& path) {
    const unsigned long long opened = FileIdentity::OpenedLooks();
    return FileIdentity::Of(path) && FileIdentity::OpenedLooks() == opened;
}

// Until a look is answered from the stamps, which takes every level of the path settled;
// false when that never comes.
bool WaitUntilAnsweredFromStamps(const std::wstring& path) {
    for (int i = 0; i < 100; ++i) {
        FileIdentity::Of(path);
        if (AnsweredFromStamps(path)) return true;
        Sleep(100);
    }
    return false;
}

TEST(FileIdentity, ALookGoesByThePathsStampsWhileNoLevelOfItChangedAndSeesEveryChangeOfOne) {
    // `up\cur\catalog.xml` and `other\cur\catalog.xml`: the two `cur` folders are twins and so
    // are their files, so only a level above them tells the two paths apart.
    enum class Then { SameFile, TheTwin, ANewFile };
    struct Case {
        const char* what;
        std::function<void(const std::wstring& dir)> change;
        Then then;
    };
    const Case cases[] = {
        {"a folder two levels up swapped for one whose folder and file are twins",
         [](const std::wstring& dir) {
             ASSERT_TRUE(MoveFileExW((dir + L"\\up").c_str(), (dir + L"\\away").c_str(), 0));
             ASSERT_TRUE(MoveFileExW((dir + L"\\other").c_str(), (dir + L"\\up").c_str(), 0));
         },
         Then::TheTwin},
        // A look need not ask every level, but each swap is seen by the level swapped or by
        // its folder: this one and the one above are a level apart.
        {"the file's own folder swapped for its twin, moved in from elsewhere",
         [](const std::wstring& dir) {
             ASSERT_TRUE(
                 MoveFileExW((dir + L"\\up\\cur").c_str(), (dir + L"\\up\\away").c_str(), 0));
             ASSERT_TRUE(
                 MoveFileExW((dir + L"\\other\\cur").c_str(), (dir + L"\\up\\cur").c_str(), 0));
         },
         Then::TheTwin},
        {"the file replaced by rename in its own folder by one of the same size and stamps",
         [](const std::wstring& dir) {
             ASSERT_TRUE(MoveFileExW((dir + L"\\up\\cur\\next.xml").c_str(),
                                     (dir + L"\\up\\cur\\catalog.xml").c_str(),
                                     MOVEFILE_REPLACE_EXISTING));
         },
         Then::ANewFile},
        {"a sibling created in a folder of the path",
         [](const std::wstring& dir) { WriteFileBytes(dir + L"\\up\\sibling.xml", "<x/>"); },
         Then::SameFile},
        {"a folder of the path given its own last write time again",
         [](const std::wstring& dir) {
             const std::wstring up = dir + L"\\up";
             const FILETIME written = LastWriteTime(up);
             Handle f(CreateFileW(up.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
             ASSERT_TRUE(f);
             ASSERT_TRUE(SetFileTime(f.Get(), nullptr, nullptr, &written));
         },
         Then::SameFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::wstring up = dir.File(L"up"), other = dir.File(L"other");
        ASSERT_TRUE(CreateDirectoryW(up.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW(other.c_str(), nullptr));
        const std::wstring file = up + L"\\cur\\catalog.xml", twin = other + L"\\cur\\catalog.xml";
        ASSERT_TRUE(WriteTwinFolders(up + L"\\cur", other + L"\\cur", L"catalog.xml",
                                     "<Catalog a='1'/>", "<Catalog a='2'/>"));
        if (c.then == Then::ANewFile) {
            ASSERT_TRUE(WriteTwinFiles(file, "<Catalog a='1'/>", up + L"\\cur\\next.xml",
                                       "<Catalog a='3'/>"));
        }
        ASSERT_TRUE(WaitUntilAnsweredFromStamps(file)) << "the unchanged path is opened anew";
        ASSERT_TRUE(WaitUntilSettled({twin}));
        const FileIdentity first = *FileIdentity::Of(file), second = *FileIdentity::Of(twin);
        ASSERT_NE(first, second);
        c.change(dir.Path());
        const std::optional<FileIdentity> now = FileIdentity::Of(file);
        switch (c.then) {
            case Then::SameFile:
                ASSERT_TRUE(now);
                EXPECT_EQ(first, *now);
                break;
            case Then::TheTwin:
                ASSERT_TRUE(now);
                EXPECT_EQ(second, *now);
                break;
            case Then::ANewFile:
                EXPECT_FALSE(now) << "moved into place just now";
                break;
        }
        ASSERT_TRUE(WaitUntilAnsweredFromStamps(file)) << "never went by the stamps again";
        const FileIdentity settled = *FileIdentity::Of(file);
        switch (c.then) {
            case Then::SameFile:
                EXPECT_EQ(first, settled);
                break;
            case Then::TheTwin:
                EXPECT_EQ(second, settled);
                break;
            case Then::ANewFile:
                EXPECT_NE(first, settled);
                EXPECT_NE(second, settled);
                break;
        }
    }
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
