// The pure registry work of the utility: categories of classes, type library lookup, class
// redirection; and the small rules beside it (namespace string, About circles).
#include "class_redirection.h"
#include "com_server.h"
#include "class_walk.h"
#include "namespace_text.h"
#include "object_data.h"
#include "registry_fixture.h"
#include "resource_ids.h"
#include "rising_circles.h"
#include "texts.h"
#include "type_library_lookup.h"
#include "text_conversion.h"

#include <gtest/gtest.h>
#include <soap_control.h>

#include <algorithm>

using namespace quenby;
using namespace quenby::config;
using quenby::config::test::RegistryFixture;
using quenby::test::ReadRegistryDefault;
using quenby::test::ReadRegistryString;
using quenby::test::RegistryKeyExists;

namespace {

// Checks what the utility reads from and writes to the registry, with keys made for one test at a
// time, and after that a few rules that need little or no registry. A test fills HKEY_CLASSES_ROOT
// through a RegistryFixture, calls the function it is about, and looks at the answer or at the
// keys themselves; the fixture's destructor then deletes the top keys it has noted. The same class
// and library ids come back in test after test, so the results depend on that removal and on no
// two tests running at once.
const wchar_t kClass[] = L"{5A1E0001-0000-4C3A-9A10-C0F1C0F1B000}";
const wchar_t kLib[] = L"{5A1E0002-0000-4C3A-9A10-C0F1C0F1B000}";
// The key is exactly the two levels that RegistryFixture notes for a class. One deletion therefore
// takes along each subkey below it, including those that RedirectClass adds on its own.
const std::wstring kClassKey = std::wstring(L"CLSID\\") + kClass;

// A class with a registered type library, so that it is listed at all.
void ListedClass(RegistryFixture& reg, const std::wstring& clsid, const std::wstring& name) {
    // The three writes go together: the class with its name, the library it points to, and a
    // version of that library with a file. TypeLibWithoutVersionIsNotEnough shows that a library
    // key without a version does not make a class count. The path is only text here; no such file
    // is created.
    reg.Default(L"CLSID\\" + clsid, name);
    reg.Default(L"CLSID\\" + clsid + L"\\TypeLib", kLib);
    reg.Default(std::wstring(L"TypeLib\\") + kLib + L"\\1.0\\0\\win32", L"C:\\none.tlb");
}

// Walks the category afresh on each call, over the machine's own classes as well as the test's.
// The match is by name alone, so a test needs a name that no installed class is likely to have.
bool Lists(Category c, const std::wstring& name) {
    auto all = WalkClasses(c);
    return std::any_of(all.begin(), all.end(), [&](const ClassEntry& e) { return e.name == name; });
}

}  // namespace

// The rows fix one rule: text up to the first colon goes, a second colon directly behind it goes
// too, and "m::" is put in front. "a:::b" loses "a::", which leaves ":b" and gives "m:::b". A text
// without a colon is kept whole, and an empty name still gives the bare "m::".
TEST(Namespace, EveryFormOfTheSameNameGivesOneString) {
    struct Case {
        const wchar_t* input;
        const wchar_t* expected;
    } cases[] = {
        {L"", L"m::"},
        {L"urn-sample", L"m::urn-sample"},
        {L"ns:urn-sample", L"m::urn-sample"},
        {L"ns::urn-sample", L"m::urn-sample"},
        {L":urn-sample", L"m::urn-sample"},
        {L"a:b:c", L"m::b:c"},  // only the first prefix goes
        {L"a:::b", L"m:::b"},   // a third colon is the name's own
        {L"ns:", L"m::"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, NamespaceString(c.input)) << c.input;
}

// A server alone does not get a class listed. The test asks both ways in, ClassCode for the single
// class and WalkClasses for the lists, since the two must agree.
TEST(ClassCategories, ClassWithoutTypeLibIsListedNowhere) {
    RegistryFixture reg;
    reg.Default(kClassKey, L"Steerage test class without type library");
    reg.Default(kClassKey + L"\\InprocServer32", L"C:\\x.dll");
    int code = -1;
    std::wstring progId;
    EXPECT_FALSE(ClassCode(kClass, code, progId));
    // Every category is walked, because a class wrongly let in could turn up under any of them,
    // depending on the code it was given.
    for (int c = 0; c < kCategoryCount; ++c)
        EXPECT_FALSE(Lists(static_cast<Category>(c), L"Steerage test class without type library"));
}

TEST(ClassCategories, TypeLibWithoutVersionIsNotEnough) {
    RegistryFixture reg;
    reg.Default(kClassKey, L"Steerage unversioned");
    reg.Default(kClassKey + L"\\TypeLib", L"{5A1E0003-0000-4C3A-9A10-C0F1C0F1B000}");
    // Creates the library key with nothing below it, so the class's TypeLib entry does lead to a
    // key, yet no version can be found there.
    reg.Key(L"TypeLib\\{5A1E0003-0000-4C3A-9A10-C0F1C0F1B000}");
    int code = -1;
    std::wstring progId;
    EXPECT_FALSE(ClassCode(kClass, code, progId));
}

// Where the table has both widths of a case, the 32-bit code is the 16-bit one plus 7: 0 and 7 for
// a system server, 1 and 8 for an unclassified class, 3 and 10 for a control. A system server is
// known by its bare file name in either case, so "OLE32.DLL" gives 7 while the full path to
// ole32.dll gives 8.
TEST(ClassCategories, CodesFollowTheRegistration) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::wstring, std::wstring>> defaults;  // subkey, default value
        int code;
        Category category;
    } cases[] = {
        {"16-bit, nothing else", {}, 1, kUnclassified},
        {"32-bit server", {{L"InprocServer32", L"C:\\x.dll"}}, 8, kUnclassified},
        {"system server", {{L"InprocServer32", L"OLE32.DLL"}}, 7, kInternalObjects},
        {"system server as full path",
         {{L"InprocServer32", L"C:\\windows\\ole32.dll"}},
         8,
         kUnclassified},
        {"16-bit system server", {{L"InprocServer", L"ole2.dll"}}, 0, kInternalObjects},
        {"system server, insertable",
         {{L"InprocServer32", L"ole32.dll"}, {L"Insertable", L""}},
         9,
         kDocumentObjects},
        {"control", {{L"LocalServer32", L"C:\\x.exe"}, {L"Control", L""}}, 10, kControls},
        {"16-bit control", {{L"Control", L""}}, 3, kControls},
        {"OLE 1 class",
         {{L"InprocHandler32", L"ole32.dll"}, {L"Ole1Class", L"x"}},
         12,
         kOle1Objects},
        {"insertable through the ProgID",
         {{L"InprocServer32", L"C:\\x.dll"}, {L"ProgID", L"Steerage.TestInsertable"}},
         9,
         kDocumentObjects},
        {"not insertable through the ProgID",
         {{L"InprocServer32", L"oleaut32.dll"}, {L"ProgID", L"Steerage.TestPlain"}},
         8,
         kUnclassified},
    };
    for (const auto& c : cases) {
        // Made inside the loop so that its destructor clears the class after each row. Otherwise
        // the Control key of one row would still be there for the next and change its code.
        RegistryFixture reg;
        ListedClass(reg, kClass, L"Steerage coded class");
        // Both ProgID keys exist in all rows, but only a row that names one in its ProgID default
        // is meant to be affected. That shows the mark is reached through the class and not by its
        // mere presence.
        reg.Key(L"Steerage.TestInsertable\\Insertable");
        reg.Key(L"Steerage.TestPlain\\NotInsertable");
        // A row without defaults writes nothing here and leaves the class with its name and type
        // library only, which gives code 1.
        for (const auto& [sub, value] : c.defaults) reg.Default(kClassKey + L"\\" + sub, value);
        int code = -1;
        std::wstring progId;
        // Stops the test at a row that yields no code, since the two checks below would then judge
        // the -1 set above. The fixture still cleans up, because a failed assertion returns from
        // the function.
        ASSERT_TRUE(ClassCode(kClass, code, progId)) << c.what;
        EXPECT_EQ(c.code, code) << c.what;
        EXPECT_EQ(c.category, CategoryOfCode(code)) << c.what;
    }
}

// Two rules compete here: the server ole32.dll alone would give 7, an internal object, and the
// Insertable key gives 9. Insertable has to win, and the class may then appear in the one list
// only.
TEST(ClassCategories, InsertableSystemServerIsADocumentObjectNotInternal) {
    RegistryFixture reg;
    ListedClass(reg, kClass, L"Steerage insertable ole32 class");
    reg.Default(kClassKey + L"\\InprocServer32", L"ole32.dll");
    // The key is made without a value, so its presence has to be enough. The table above writes an
    // empty default instead.
    reg.Key(kClassKey + L"\\Insertable");
    auto docs = WalkClasses(kDocumentObjects);
    auto it = std::find_if(docs.begin(), docs.end(), [](const ClassEntry& e) {
        return e.name == L"Steerage insertable ole32 class";
    });
    // Must hold before the iterator is used, because the end of the list cannot be dereferenced.
    ASSERT_NE(docs.end(), it);
    EXPECT_EQ(9, it->code);
    CLSID expected;
    CLSIDFromString(kClass, &expected);
    // The walk has to hand back the CLSID in binary form, equal to what the platform makes of the
    // key's text.
    EXPECT_TRUE(IsEqualGUID(expected, it->clsid));
    EXPECT_FALSE(Lists(kInternalObjects, L"Steerage insertable ole32 class"));
}

TEST(ClassCategories, NamesMustBeReadableAndShort) {
    RegistryFixture reg;
    const std::wstring other = L"{5A1E0001-0000-4C3A-9A10-C0F1C0F1B001}";
    // Neither class has a server or a mark, so both get code 1 and belong to the unclassified
    // list, the only one walked below.
    ListedClass(reg, kClass, L"");
    ListedClass(reg, other, std::wstring(64, L'x'));
    auto all = WalkClasses(kUnclassified);
    auto named = [&](const std::wstring& n) {
        return std::count_if(all.begin(), all.end(),
                             [&](const ClassEntry& e) { return e.name == n; });
    };
    CLSID mine;
    CLSIDFromString(kClass, &mine);
    // Looks for the class by its CLSID, since the name it is listed under is what the test wants
    // to learn.
    auto it = std::find_if(all.begin(), all.end(),
                           [&](const ClassEntry& e) { return IsEqualGUID(e.clsid, mine); });
    ASSERT_NE(all.end(), it);
    EXPECT_EQ(L"(Unnamed Object)", it->name);
    // Says only that no entry carries the full name of 64 characters; it leaves open whether such
    // a class is dropped or listed under another name.
    EXPECT_EQ(0, named(std::wstring(64, L'x')));
}

// The value is a file, a comma and a number. Quotes around the file are taken off, a blank before
// the number is skipped, and what follows a second comma is ignored. Without a comma there is no
// number, and the function answers false.
TEST(ClassCategories, ToolboxBitmapValueIsSplit) {
    struct Case {
        const wchar_t* value;
        bool ok;
        const wchar_t* file;
        int number;
    } cases[] = {
        {L"C:\\a\\ctl.ocx, 3", true, L"C:\\a\\ctl.ocx", 3},
        {L"\"C:\\a b\\ctl.ocx\",7", true, L"C:\\a b\\ctl.ocx", 7},
        {L"ctl.dll,2,extra", true, L"ctl.dll", 2},
        {L"ctl.dll", false, L"", 0},
    };
    for (const auto& c : cases) {
        ToolboxPicture p;
        EXPECT_EQ(c.ok, ParseToolboxBitmap(c.value, p)) << c.value;
        // After a refusal the contents of the structure are not part of the promise, so they are
        // compared only on success.
        if (c.ok) {
            EXPECT_EQ(c.file, p.file) << c.value;
            EXPECT_EQ(c.number, p.resource) << c.value;
        }
    }
}

// Both halves are hexadecimal: "1.a" is 1 and 10, and "a.1f" is 10 and 1 * 16 + 15 = 31. A missing
// minor part counts as 0. With more than one dot the last part is the minor version, so "1.2.3"
// gives 1 and 3.
TEST(TypeLibraryLookup, VersionIsReadAsTheRegistryWritesIt) {
    struct Case {
        const wchar_t* text;
        unsigned major, minor;
    } cases[] = {
        {L"1.0", 1, 0}, {L"1.a", 1, 10}, {L"2", 2, 0}, {L"a.1f", 10, 31}, {L"1.2.3", 1, 3}};
    for (const auto& c : cases) {
        // No row expects 99, so an output that was left unwritten shows up as a failure.
        unsigned major = 99, minor = 99;
        ParseTypeLibVersion(c.text, major, minor);
        EXPECT_EQ(c.major, major) << c.text;
        EXPECT_EQ(c.minor, minor) << c.text;
    }
}

// The interface's version and the library's version key have to mean the same hexadecimal number.
// "1.10" is minor version sixteen and "1.a" is ten, so neither finds the other.
TEST(TypeLibraryLookup, FindsTheFileOfTheInterfacesVersion) {
    const std::wstring iid = L"{5A1E0004-0000-4C3A-9A10-C0F1C0F1B000}";
    const std::wstring lib = std::wstring(L"TypeLib\\") + kLib;
    struct Case {
        const wchar_t* version;        // the interface's "Version", null for none
        const wchar_t* registeredKey;  // the version key under the library
        bool found;
    } cases[] = {
        {L"1.0", L"1.0", true},
        {L"1.a", L"1.a", true},  // minor version 10, as registration
                                 // writes it
        {L"1.a", L"1.10", false},
        {L"1.10", L"1.10", true},  // both sides hexadecimal: minor
                                   // sixteen
        {L"1.10", L"1.a", false},
        {nullptr, L"1.0", false},
        {L"2.0", L"1.0", false},
    };
    for (const auto& c : cases) {
        RegistryFixture reg;
        // The fixture notes "Interface" together with the IID, not the top key alone, so that its
        // cleanup leaves the machine's other interfaces in place.
        reg.Default(L"Interface\\" + iid + L"\\TypeLib", kLib);
        // Without a Version value no library is to be found, even though version 1.0 is
        // registered: the lookup must not pick whichever version happens to be there.
        if (c.version) reg.Value(L"Interface\\" + iid + L"\\TypeLib", L"Version", c.version);
        reg.Default(lib + L"\\" + c.registeredKey + L"\\0\\win32", L"C:\\lib.tlb");
        auto path = InterfaceTypeLibraryPath(iid);
        EXPECT_EQ(c.found, path.has_value()) << (c.version ? c.version : L"(none)");
        // The check above does not end the test when it fails, so an empty path must be kept from
        // being dereferenced.
        if (path && c.found) {
            EXPECT_EQ(L"C:\\lib.tlb", *path);
        }
    }
}

// A class served by its own DLL with a threading model, and by a local server without one.
class Redirection : public ::testing::Test {
  protected:
    // Runs before each test of the group on a new fixture object, so each starts from a class that
    // was never redirected.
    void SetUp() override {
        reg_.Default(kClassKey, L"Steerage redirected class");
        reg_.Default(kClassKey + L"\\InprocServer32", L"C:\\own\\server.dll");
        // Must differ from "Both", the model that a redirection writes. Only then can a test tell
        // a saved model from the redirect's own.
        reg_.Value(kClassKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
        reg_.Default(kClassKey + L"\\LocalServer32", L"C:\\own\\server.exe");
    }
    // Reads the default value of a subkey of the class, for the "Old" keys as well as for the
    // servers in use. The optional lets a comparison with a path fail cleanly when there is
    // nothing to read.
    std::optional<std::wstring> Live(const wchar_t* sub) {
        return ReadRegistryDefault(HKEY_CLASSES_ROOT, kClassKey + L"\\" + sub);
    }
    std::optional<std::wstring> Model(const wchar_t* sub) {
        return ReadRegistryString(HKEY_CLASSES_ROOT, kClassKey + L"\\" + sub, L"ThreadingModel");
    }
    const std::wstring surrogate_ = L"C:\\bin\\Callward.dll";
    RegistryFixture reg_;
};

// Each server key has an "Old" twin. Redirecting moves the own path and threading model to the
// twin and then writes the surrogate's path, for the local server as well as for the DLL.
TEST_F(Redirection, InterceptionSavesTheOwnServersAndPointsAtTheSurrogate) {
    ASSERT_TRUE(RedirectClass(kClass, kInterception, surrogate_));
    EXPECT_EQ(surrogate_, Live(L"InprocServer32"));
    EXPECT_EQ(L"Both", Model(L"InprocServer32"));
    EXPECT_EQ(L"C:\\own\\server.dll", Live(L"OldInprocServer32"));
    EXPECT_EQ(L"Apartment", Model(L"OldInprocServer32"));
    EXPECT_EQ(surrogate_, Live(L"LocalServer32"));
    EXPECT_EQ(L"C:\\own\\server.exe", Live(L"OldLocalServer32"));
    // No model is made up for a server that had none; a saved one would come back on restoring and
    // change the class.
    EXPECT_FALSE(Model(L"OldLocalServer32").has_value());
}

// A redirection followed by a restore has to leave the class as SetUp wrote it, with no trace of
// either step.
TEST_F(Redirection, RestorePutsBackServersAndThreadingModels) {
    ASSERT_TRUE(RedirectClass(kClass, kInterception, surrogate_));
    ASSERT_TRUE(RestoreClass(kClass));
    EXPECT_EQ(L"C:\\own\\server.dll", Live(L"InprocServer32"));
    EXPECT_EQ(L"Apartment", Model(L"InprocServer32"));
    EXPECT_EQ(L"C:\\own\\server.exe", Live(L"LocalServer32"));
    // The local server had no threading model of its own; "Both" was the redirect's.
    EXPECT_FALSE(Model(L"LocalServer32").has_value());
    // The saved keys must go once their contents are back in place, or the class would still look
    // redirected.
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, kClassKey + L"\\OldInprocServer32"));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, kClassKey + L"\\OldLocalServer32"));
}

TEST_F(Redirection, RestoreThenRedirectKeepsTheOwnPathForASecondInterface) {
    // The first restore meets a class that was never redirected and has to succeed all the same.
    // The && keeps the class from being redirected after a failed restore.
    ASSERT_TRUE(RestoreClass(kClass) && RedirectClass(kClass, kInterception, surrogate_));
    // Now the live key holds the surrogate. Restoring first puts server.dll back, so the redirect
    // saves that path again; without this order the surrogate's own path could be saved as the
    // class's server.
    ASSERT_TRUE(RestoreClass(kClass) && RedirectClass(kClass, kInterception, surrogate_));
    EXPECT_EQ(L"C:\\own\\server.dll", Live(L"OldInprocServer32"));
    EXPECT_EQ(surrogate_, Live(L"InprocServer32"));
}

TEST_F(Redirection, DelegationUndoesARedirection) {
    ASSERT_TRUE(RedirectClass(kClass, kInterception, surrogate_));
    // The surrogate is passed in this mode too, but it must not end up in the server key: the
    // class goes back to its own server and the saved key disappears.
    ASSERT_TRUE(RedirectClass(kClass, kDelegation, surrogate_));
    EXPECT_EQ(L"C:\\own\\server.dll", Live(L"InprocServer32"));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, kClassKey + L"\\OldInprocServer32"));
}

// Having nothing saved counts as success, which lets a caller restore before each redirect without
// asking about the state first.
TEST_F(Redirection, RestoreOfAClassNeverRedirectedChangesNothing) {
    ASSERT_TRUE(RestoreClass(kClass));
    EXPECT_EQ(L"C:\\own\\server.dll", Live(L"InprocServer32"));
    EXPECT_EQ(L"Apartment", Model(L"InprocServer32"));
}

TEST_F(Redirection, SavedServerWithoutLiveKeyStaysSaved) {
    ASSERT_TRUE(RedirectClass(kClass, kInterception, surrogate_));
    // Takes away one live key behind the utility's back, so its saved twin has no place to go back
    // to.
    quenby::test::DeleteRegistryTree(HKEY_CLASSES_ROOT, kClassKey + L"\\LocalServer32");
    // The answer reports the pair that could not be restored, but the work does not stop there.
    // The saved path stays, as it is the only record left of the server.
    EXPECT_FALSE(RestoreClass(kClass));
    EXPECT_EQ(L"C:\\own\\server.dll", Live(L"InprocServer32"));  // the other pair still done
    EXPECT_EQ(L"C:\\own\\server.exe", Live(L"OldLocalServer32"));
}

TEST(RedirectionOfMissingClass, FailsAndWritesNothing) {
    const std::wstring missing = L"{5A1E0009-0000-4C3A-9A10-C0F1C0F1B000}";
    EXPECT_FALSE(RedirectClass(missing, kInterception, L"C:\\s.dll"));
    EXPECT_FALSE(RestoreClass(missing));
    // Creating a subkey would bring the missing class key into being as well. No fixture is at
    // work here, so a key written by mistake would also stay in the registry.
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, L"CLSID\\" + missing));
}

// One server is enough for a redirection to succeed. The pair that is absent must not be created,
// because a new LocalServer32 key would announce a server the class never had.
TEST(RedirectionOfServerlessClass, OnlyPairsThatExistChange) {
    RegistryFixture reg;
    reg.Default(kClassKey, L"Steerage in-process only");
    reg.Default(kClassKey + L"\\InprocServer32", L"C:\\own\\only.dll");
    ASSERT_TRUE(RedirectClass(kClass, kInterception, L"C:\\s.dll"));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, kClassKey + L"\\LocalServer32"));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, kClassKey + L"\\OldLocalServer32"));
}

TEST(SurrogatePath, IsReadFromTheSurrogatesRegistration) {
    RegistryFixture reg;
    const std::wstring key = L"CLSID\\" + quenby::com::GuidText(CLSID_Callward);
    std::wstring path;
    // Clears any registration the machine has for the surrogate, so that the first read has
    // nothing to find.
    quenby::test::DeleteRegistryTree(HKEY_CLASSES_ROOT, key);
    EXPECT_FALSE(ReadSurrogatePath(path));
    reg.Default(key + L"\\InprocServer32", L"C:\\bin\\Callward.dll");
    ASSERT_TRUE(ReadSurrogatePath(path));
    EXPECT_EQ(L"C:\\bin\\Callward.dll", path);
}

TEST(ObjectData, IsMadeByClassName) {
    // The object is made from its name alone and owned by the pointer, which deletes it at the end
    // of the test.
    std::unique_ptr<DynamicObject> made(RuntimeClass::CreateObject("CObjectData"));
    ASSERT_TRUE(made);
    // Confirms the class before the static_cast below relies on it, since that cast checks nothing
    // at run time.
    EXPECT_TRUE(made->IsKindOf(CObjectData::runtimeClass));
    auto* data = static_cast<CObjectData*>(made.get());
    EXPECT_EQ(CObjectData::kNone, data->kind);
    EXPECT_FALSE(data->typeLibraryPath.has_value());
    EXPECT_EQ(nullptr, RuntimeClass::CreateObject("CNoSuchClass"));
}

// The limits follow from remainders: a diameter of 10 * (r % 5) runs from 0 to 40 in tens, and a
// speed of -1 - (r % 4) from -1 to -4. Only the left and top edges are held within 300 by 100, so
// a circle may reach past the right or bottom edge.
TEST(RisingCircles, PlacedWithinTheWindowWithTheirSizesAndSpeeds) {
    int n = 0;
    // Hands out 0, 7919, 15838 and so on, the same in each run. The first draw is 0 and decides a
    // diameter, so at least one circle of size 0 is certain and sawZero can be required.
    RisingCircles circles([&n] { return n++ * 7919; });
    circles.OnSize(SIZE_RESTORED, 300, 100);
    ASSERT_TRUE(circles.Placed());
    bool sawZero = false;
    for (const auto& c : circles.Circles()) {
        const int d = c.rect.right - c.rect.left;
        EXPECT_EQ(d, c.rect.bottom - c.rect.top);
        EXPECT_EQ(0, d % 10);
        EXPECT_LE(d, 40);
        EXPECT_GE(c.rect.left, 0);
        EXPECT_LT(c.rect.left, 300);
        EXPECT_LT(c.rect.top, 100);
        EXPECT_GE(c.speed, -4);
        EXPECT_LE(c.speed, -1);
        sawZero = sawZero || d == 0;
    }
    EXPECT_TRUE(sawZero);
}

TEST(RisingCircles, OnlyRestoreOrMaximiseWithAnAreaPlacesThem) {
    int calls = 0;
    RisingCircles circles([&calls] { return ++calls; });
    // This call has a proper area and the wrong state; the next two have a proper state but no
    // width or no height. Each can be turned down for one reason only.
    circles.OnSize(SIZE_MINIMIZED, 300, 100);
    circles.OnSize(SIZE_RESTORED, 0, 100);
    circles.OnSize(SIZE_MAXIMIZED, 300, 0);
    EXPECT_EQ(0, calls);
    circles.OnSize(SIZE_MAXIMIZED, 300, 100);
    // Four numbers are drawn for each circle: diameter, left, top and speed. None may have been
    // drawn by the refused calls.
    EXPECT_EQ(4 * RisingCircles::kCount, calls);
    // Copies the rectangle, so that a later change to the circle cannot change the value it is
    // compared with.
    const auto before = circles.Circles()[0].rect;
    circles.OnSize(SIZE_MINIMIZED, 300, 100);
    EXPECT_TRUE(EqualRect(&before, &circles.Circles()[0].rect));
}

TEST(RisingCircles, ACircleAboveTheTopComesBackBelow) {
    // Diameter 10 * (1 % 5), left 0, top 0, speed -1 - (3 % 4): a circle of 10 rising by 4.
    int seq[] = {1, 0, 0, 3};
    int i = 0;
    // The sequence starts over after four draws, so all circles come out alike and looking at the
    // first is enough.
    RisingCircles circles([&] { return seq[i++ % 4]; });
    circles.OnSize(SIZE_RESTORED, 50, 100);
    circles.Move(100);  // top -4, bottom 6
    EXPECT_EQ(-4, circles.Circles()[0].rect.top);
    // Now top is -8 and bottom 2. Part of the circle still shows, so it has to stay where it is.
    circles.Move(100);
    circles.Move(100);  // top -12, bottom -2: below the top edge no more, so back in below
    // The circle moves down by the height plus its diameter, 100 + 10, which puts its top at 98.
    // Adding to the position, rather than setting it, keeps the distance already travelled.
    EXPECT_EQ(-12 + 110, circles.Circles()[0].rect.top);
    EXPECT_EQ(10, circles.Circles()[0].rect.bottom - circles.Circles()[0].rect.top);
}

// The platform's own text where it has one; otherwise, or where the code means something
// particular here, what failed, what that means, and the code.
TEST(ErrorText, SaysWhatFailedWhereThePlatformHasNoText) {
    // The meaning depends on the code and the operation together: a file that is not found points
    // to the catalog setting when the catalog is opened, but gets the platform's plain text when
    // something is added.
    struct Case {
        HRESULT code;
        UINT operation;
        UINT meaning;  // 0: the platform's text alone
    } cases[] = {
        {HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), IDS_OP_ADD, 0},
        {E_NOINTERFACE, IDS_OP_ADD, IDS_MEANS_NOT_ENCODABLE},
        {STG_E_INVALIDHANDLE, IDS_OP_REMOVE, IDS_MEANS_NO_SELECTION},
        {MEM_E_INVALID_LINK, IDS_OP_UPDATE, IDS_MEANS_NO_ITEM_DATA},
        {REGDB_E_CLASSNOTREG, IDS_OP_CATALOG, IDS_MEANS_NOT_REGISTERED},
        {CO_E_CLASSSTRING, IDS_OP_ADD, IDS_MEANS_NOT_A_GUID},
        {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), IDS_OP_CATALOG, IDS_MEANS_CATALOG_SETTING},
        {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), IDS_OP_ADD, 0},
        {static_cast<HRESULT>(0x8004ABCD), IDS_OP_REDIRECT, IDS_MEANS_UNKNOWN},
        {E_UNEXPECTED, IDS_OP_COMMAND, IDS_MEANS_UNKNOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToAnsi(CodeText(c.code)));
        const std::wstring text = ErrorText(c.code, c.operation);
        // Asked at run time, because which codes have a text of their own differs between systems.
        const std::wstring system = PlatformText(c.code);
        if (c.meaning == 0) {
            ASSERT_FALSE(system.empty());
            EXPECT_EQ(system, text);
            continue;
        }
        // Position 0 means that the message opens with what failed; the meaning and the code may
        // stand anywhere after it.
        EXPECT_EQ(0u, text.find(LoadText(c.operation))) << WideToAnsi(text);
        EXPECT_NE(std::wstring::npos, text.find(LoadText(c.meaning))) << WideToAnsi(text);
        EXPECT_NE(std::wstring::npos, text.find(CodeText(c.code))) << WideToAnsi(text);
        // An explanation must not push out the platform's own words where there are any.
        if (!system.empty()) {
            std::wstring sentence = system;
            // The full stop is left out of the search, since the sentence may be built into a
            // longer one.
            if (sentence.back() == L'.') sentence.pop_back();
            EXPECT_NE(std::wstring::npos, text.find(sentence)) << WideToAnsi(text);
        }
    }
}

// The catalog's "did not load" names the file that did not.
TEST(ErrorText, NamesTheCatalogFileThatDidNotLoad) {
    const std::wstring key = L"Software\\Quenby\\SOAP\\CatalogFile";
    const auto saved = ReadRegistryDefault(HKEY_LOCAL_MACHINE, key);
    quenby::test::SetRegistryDefault(HKEY_LOCAL_MACHINE, key, L"C:\\nowhere\\catalog.xml");
    const std::wstring text = ErrorText(E_UNEXPECTED, IDS_OP_ADD);
    // Put back before the checks, so that a failing one cannot leave the test's path in a setting
    // that the whole machine shares.
    if (saved) quenby::test::SetRegistryDefault(HKEY_LOCAL_MACHINE, key, *saved);
    EXPECT_NE(std::wstring::npos, text.find(L"\"C:\\nowhere\\catalog.xml\" did not load"))
        << WideToAnsi(text);
    EXPECT_NE(std::wstring::npos, text.find(L"0x8000FFFF")) << WideToAnsi(text);
}
