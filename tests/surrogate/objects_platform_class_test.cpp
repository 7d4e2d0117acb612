// A class that ships with the platform and keeps state, served per client object: the script
// engine's regular expression (apartment-threaded), whose Pattern and IgnoreCase put in one
// call are what a later Test uses, compared with the same calls on the local object.
#include "interface_slots.h"
#include "surrogate_fixture.h"

#include <optional>
#include <string>

using namespace quenby;
using namespace quenby::test;

namespace {

const std::wstring kEndpoint = L"http://" + LocalAddress(TestPort(0)) + L"/Objects";
const CLSID kRegExp = {
    0x3F4DACA4, 0x160D, 0x11D2, {0xA8, 0xE9, 0x00, 0x10, 0x4B, 0x36, 0x5C, 0x9F}};
const IID kIRegExp2 = {
    0x3F4DACB0, 0x160D, 0x11D2, {0xA8, 0xE9, 0x00, 0x10, 0x4B, 0x36, 0x5C, 0x9F}};
const GUID kLibrary = {
    0x3F4DACA7, 0x160D, 0x11D2, {0xA8, 0xE9, 0x00, 0x10, 0x4B, 0x36, 0x5C, 0x9F}};
// The platform's registration of the library, version 5.5.
const wchar_t kLibraryVersionKey[] = L"TypeLib\\{3F4DACA7-160D-11D2-A8E9-00104B365C9F}\\5.5";

// What the registration of the library's version holds.
struct Registration {
    std::optional<std::wstring> win32, flags, helpDir;
    static Registration Read() {
        const std::wstring key = kLibraryVersionKey;
        return {ReadRegistryDefault(HKEY_CLASSES_ROOT, key + L"\\0\\win32"),
                ReadRegistryDefault(HKEY_CLASSES_ROOT, key + L"\\FLAGS"),
                ReadRegistryDefault(HKEY_CLASSES_ROOT, key + L"\\HELPDIR")};
    }
};

class PlatformObjects : public SurrogateTest {
  protected:
    void SetUp() override {
        SurrogateTest::SetUp();
        // The library is the module's third type library resource, named so here rather
        // than looked up: a prefix an earlier build re-registered names the module alone.
        wchar_t system[MAX_PATH];
        ASSERT_NE(0u, GetSystemDirectoryW(system, MAX_PATH));
        path_ = std::wstring(system) + L"\\vbscript.dll\\3";
        ASSERT_EQ(S_OK, LoadTypeLibEx(path_.c_str(), REGKIND_NONE, library_.Put()));
        Catalogue(kRegExp, kIRegExp2, kEndpoint, true, path_);
        InterfaceSlots slots(library_.Get(), kIRegExp2);
        getPattern_ = slots.Slot(L"Pattern", INVOKE_PROPERTYGET);
        putPattern_ = slots.Slot(L"Pattern", INVOKE_PROPERTYPUT);
        getIgnoreCase_ = slots.Slot(L"IgnoreCase", INVOKE_PROPERTYGET);
        putIgnoreCase_ = slots.Slot(L"IgnoreCase", INVOKE_PROPERTYPUT);
        test_ = slots.Slot(L"Test", INVOKE_FUNC);
        for (long slot : {getPattern_, putPattern_, getIgnoreCase_, putIgnoreCase_, test_})
            ASSERT_GT(slot, 6);
    }
    ComPtr<IUnknown> Remote() {
        ComPtr<ISoapControl> control;
        EXPECT_EQ(S_OK, CoCreateInstance(CLSID_Callward, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_ISoapControl, control.PutVoid()));
        ComPtr<IUnknown> remote;
        GUID c = kRegExp, i = kIRegExp2;
        if (control) {
            EXPECT_EQ(S_OK, control->CreateInstance(&c, &i, remote.Put()));
        }
        return remote;
    }
    ComPtr<IUnknown> Local() {
        ComPtr<IUnknown> local;
        EXPECT_EQ(S_OK, CoCreateInstance(kRegExp, nullptr, CLSCTX_INPROC_SERVER, kIRegExp2,
                                         local.PutVoid()));
        return local;
    }
    HRESULT PutPattern(IUnknown* o, const wchar_t* pattern) {
        Bstr p(pattern);
        return CallSlot(o, putPattern_, p.Get());
    }
    HRESULT PutIgnoreCase(IUnknown* o, bool ignore) {
        return CallSlot(o, putIgnoreCase_, static_cast<VARIANT_BOOL>(ignore ? -1 : 0));
    }
    HRESULT Test(IUnknown* o, const wchar_t* subject, VARIANT_BOOL* matched) {
        Bstr s(subject);
        *matched = 7;  // neither answer, so that an answer left unwritten shows
        return CallSlot(o, test_, s.Get(), matched);
    }

    std::wstring path_;
    ComPtr<ITypeLib> library_;
    long getPattern_ = -1, putPattern_ = -1, getIgnoreCase_ = -1, putIgnoreCase_ = -1;
    long test_ = -1;
};

TEST_F(PlatformObjects, PatternAndIgnoreCaseAnswerAsTheLocalObject) {
    struct Case {
        const wchar_t* pattern;
        bool ignoreCase;
        const wchar_t* subject;
        bool matches;
    };
    const Case cases[] = {
        {L"^qu[a-z]+y$", false, L"quenby", true},
        {L"^qu[a-z]+y$", false, L"QUENBY", false},
        {L"^qu[a-z]+y$", true, L"QUENBY", true},
        {L"b.d", true, L"A BED", true},
        {L"b.d", false, L"abd", false},
        {L"\\d{3}-\\d{4}", false, L"call 555-0100", true},
        {L"\\d{3}-\\d{4}", false, L"call 55-0100", false},
    };
    ComPtr<IUnknown> remote = Remote(), local = Local();
    ASSERT_TRUE(remote && local);
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToAnsi(c.pattern) + " / " + WideToAnsi(c.subject) +
                     (c.ignoreCase ? " ignoring case" : ""));
        ASSERT_EQ(S_OK, PutPattern(local.Get(), c.pattern));
        ASSERT_EQ(S_OK, PutIgnoreCase(local.Get(), c.ignoreCase));
        EXPECT_EQ(S_OK, PutPattern(remote.Get(), c.pattern));
        EXPECT_EQ(S_OK, PutIgnoreCase(remote.Get(), c.ignoreCase));

        VARIANT_BOOL localMatch, remoteMatch;
        ASSERT_EQ(S_OK, Test(local.Get(), c.subject, &localMatch));
        EXPECT_EQ(S_OK, Test(remote.Get(), c.subject, &remoteMatch));
        EXPECT_EQ(c.matches ? VARIANT_TRUE : VARIANT_FALSE, localMatch);
        EXPECT_EQ(localMatch, remoteMatch);

        Bstr localPattern, remotePattern;
        ASSERT_EQ(S_OK, CallSlot(local.Get(), getPattern_, localPattern.Put()));
        EXPECT_EQ(S_OK, CallSlot(remote.Get(), getPattern_, remotePattern.Put()));
        EXPECT_EQ(Units(localPattern.Get()), Units(remotePattern.Get()));
        VARIANT_BOOL localIgnore = 7, remoteIgnore = 7;
        ASSERT_EQ(S_OK, CallSlot(local.Get(), getIgnoreCase_, &localIgnore));
        EXPECT_EQ(S_OK, CallSlot(remote.Get(), getIgnoreCase_, &remoteIgnore));
        EXPECT_EQ(localIgnore, remoteIgnore);
    }
}

// A new object for each call would test with an empty pattern, which matches anything.
TEST_F(PlatformObjects, EachSurrogateKeepsThePatternItsObjectWasGiven) {
    ComPtr<IUnknown> a = Remote(), b = Remote();
    ASSERT_TRUE(a && b);
    ASSERT_EQ(S_OK, PutPattern(a.Get(), L"^a+$"));
    ASSERT_EQ(S_OK, PutPattern(b.Get(), L"^b+$"));
    ASSERT_EQ(S_OK, PutIgnoreCase(a.Get(), true));
    struct Case {
        IUnknown* object;
        const wchar_t* subject;
        VARIANT_BOOL matched;
    };
    const Case cases[] = {{a.Get(), L"aaa", VARIANT_TRUE},  {a.Get(), L"AAA", VARIANT_TRUE},
                          {a.Get(), L"bbb", VARIANT_FALSE}, {b.Get(), L"bbb", VARIANT_TRUE},
                          {b.Get(), L"BBB", VARIANT_FALSE}, {b.Get(), L"aaa", VARIANT_FALSE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.object == a.Get() ? "a: " : "b: ") + WideToAnsi(c.subject));
        VARIANT_BOOL matched;
        EXPECT_EQ(S_OK, Test(c.object, c.subject, &matched));
        EXPECT_EQ(c.matched, matched);
    }
    Bstr pattern;
    EXPECT_EQ(S_OK, CallSlot(a.Get(), getPattern_, pattern.Put()));
    EXPECT_EQ(L"^a+$", Units(pattern.Get()));
}

}  // namespace

namespace {

// The platform records a library it registers under its module's name alone: a surrogate
// that registered what it loaded would point the product's LIBID at the module's first
// library, and every later lookup by the registration at the wrong one.
TEST_F(PlatformObjects, CallsLeaveTheLibrarysRegistrationAsItWas) {
    // As the platform registers it, also on a prefix that an earlier build rewrote.
    SetRegistryDefault(HKEY_CLASSES_ROOT, std::wstring(kLibraryVersionKey) + L"\\0\\win32", path_);
    const Registration before = Registration::Read();
    ASSERT_EQ(path_, before.win32);
    {
        ComPtr<IUnknown> remote = Remote();
        ASSERT_TRUE(remote);
        ASSERT_EQ(S_OK, PutPattern(remote.Get(), L"^r"));
        VARIANT_BOOL matched = 7;
        EXPECT_EQ(S_OK, Test(remote.Get(), L"registry", &matched));
        EXPECT_EQ(VARIANT_TRUE, matched);
    }
    const Registration after = Registration::Read();
    EXPECT_EQ(before.win32, after.win32);
    EXPECT_EQ(before.flags, after.flags);
    EXPECT_EQ(before.helpDir, after.helpDir);
    Bstr found;
    ASSERT_EQ(S_OK, QueryPathOfRegTypeLib(kLibrary, 5, 5, 0, found.Put()));
    ComPtr<ITypeLib> registered;
    ASSERT_EQ(S_OK, LoadTypeLibEx(found.Get(), REGKIND_NONE, registered.Put()));
    ComPtr<ITypeInfo> info;
    EXPECT_EQ(S_OK, registered->GetTypeInfoOfGuid(kIRegExp2, info.Put()));
}

}  // namespace
