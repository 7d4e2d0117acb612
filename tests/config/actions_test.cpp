// Add, Update and Remove against the real catalog, and the redirection they imply.
#include "catalog_actions.h"
#include "class_redirection.h"
#include "com_objects.h"
#include "config_machine.h"
#include "recording_prompt.h"
#include "resource_ids.h"
#include "texts.h"
#include "com_owners.h"
#include "text_conversion.h"

#include <gtest/gtest.h>

using namespace quenby;
using namespace quenby::config;
using namespace quenby::config::test;
using quenby::test::ReadRegistryDefault;
using quenby::test::RegistryKeyExists;

namespace {

// Relative to HKEY_CLASSES_ROOT. Server appends the subkey whose default value a test wants to
// see.
const std::wstring kClassKey = std::wstring(L"CLSID\\") + kFixtureClsid;

// Each test drives the Add, Update and Remove functions with hand-made dialog fields, then checks
// three places: the catalog through catalog_, the class's server keys in the registry, and the
// messages kept by prompt_.
class Actions : public ::testing::Test {
  protected:
    void SetUp() override {
        PrepareMachine();
        ResetCatalog();
        ASSERT_EQ(S_OK, CreateCatalog(catalog_));
        // Both targets name the same class and differ only in the interface, which lets a test put
        // two entries on one class and see how they share its single redirection.
        counter_ = {kFixtureClsid, kCounterIid, WideToAnsi(FixtureTypeLibPath())};
        opaque_ = {kFixtureClsid, kOpaqueIid, WideToAnsi(FixtureTypeLibPath())};
    }
    // Only the catalog is reset here. Tests leave the class redirected in the registry, so the
    // next one depends on PrepareMachine in SetUp for its starting state.
    void TearDown() override { ResetCatalog(); }

    // Both texts are passed as typed into the dialog, so prefixes and empty strings reach the code
    // under test unchanged. Interception is the default because it is the mechanism that redirects
    // the class.
    static ActionFields Remote(const std::wstring& url, const std::wstring& ns,
                               CreationMechanism m = kInterception) {
        ActionFields f;
        f.usage = kUseRemote;
        f.creationMechanism = m;
        f.urlText = url;
        f.namespaceInput = ns;
        return f;
    }
    static ActionFields Served() {
        ActionFields f;
        f.usage = kServeRemotely;
        return f;
    }
    // Gives S_OK when the interface has an entry for that direction and S_FALSE when it has none.
    // The two directions are separate entries, so tests often ask for both.
    HRESULT Registered(const ActionTarget& t, bool remote) {
        Bstr clsid(t.clsid), iid(t.iid);
        Variant v = Variant::FromBool(remote);
        return catalog_->IsRegisteredInterface(clsid.Get(), iid.Get(), *v.Get());
    }
    // Asks for the remote direction only, so values of a served entry don't show up here. The
    // HRESULT is dropped, and tests judge by the returned text alone.
    std::wstring Value(const ActionTarget& t, bool url) {
        Bstr clsid(t.clsid), iid(t.iid), out;
        Variant v = Variant::FromBool(true);
        if (url)
            catalog_->GetEndpointURL(clsid.Get(), iid.Get(), *v.Get(), out.Put());
        else
            catalog_->GetNamespace(clsid.Get(), iid.Get(), *v.Get(), out.Put());
        return out.Str();
    }
    std::optional<std::wstring> Server(const wchar_t* sub) {
        return ReadRegistryDefault(HKEY_CLASSES_ROOT, kClassKey + L"\\" + sub);
    }

    // Declared before catalog_ because members are destroyed in reverse order: the catalog pointer
    // must be released while COM is still initialised on this thread.
    ComInit com_{COINIT_APARTMENTTHREADED};
    ComPtr<ISOAPCatalog> catalog_;
    ActionTarget counter_, opaque_;
    RecordingPrompt prompt_;
};

}  // namespace

TEST_F(Actions, AddForRemoteUseWithoutNamespaceAnsweredNo) {
    ASSERT_TRUE(AddEntry(catalog_.Get(), counter_, Remote(L"http://host/soap", L""), kSurrogatePath,
                         prompt_));
    // The empty namespace is asked about once, and "No" lets the add go on.
    EXPECT_EQ(1, prompt_.namespaceQuestions);
    EXPECT_EQ(std::vector<UINT>{IDS_ADDED}, prompt_.informations);
    EXPECT_EQ(S_OK, Registered(counter_, true));
    EXPECT_EQ(S_FALSE, Registered(counter_, false));
    EXPECT_EQ(L"http://host/soap", Value(counter_, true));
    // An empty namespace is still stored with the prefix, so the value is "m::" and not an empty
    // string.
    EXPECT_EQ(L"m::", Value(counter_, false));
    EXPECT_EQ(kSurrogatePath, Server(L"InprocServer32"));
    // The class's own server path moves to OldInprocServer32 when the surrogate takes its place.
    // Restoring the class later depends on this copy.
    EXPECT_EQ(FixtureServerPath(), Server(L"OldInprocServer32"));
}

// "Yes" means the user wants to enter a namespace, so the add stops with the focus on that field,
// before the catalog or the registry is changed.
TEST_F(Actions, NamespaceQuestionAnsweredYesAddsNothing) {
    prompt_.answerYes = true;
    EXPECT_FALSE(AddEntry(catalog_.Get(), counter_, Remote(L"http://host/soap", L""),
                          kSurrogatePath, prompt_));
    EXPECT_EQ(std::vector<int>{IDC_NAMESPACE}, prompt_.focus);
    EXPECT_EQ(S_FALSE, Registered(counter_, true));
    EXPECT_EQ(FixtureServerPath(), Server(L"InprocServer32"));
}

// What the user typed before the colons is dropped and the catalog's own prefix put in front:
// "ns::urn-counter" is stored as "m::urn-counter".
TEST_F(Actions, NamespaceInputLosesItsPrefix) {
    ASSERT_TRUE(AddEntry(catalog_.Get(), counter_, Remote(L"http://h/", L"ns::urn-counter"),
                         kSurrogatePath, prompt_));
    EXPECT_EQ(0, prompt_.namespaceQuestions);
    EXPECT_EQ(L"m::urn-counter", Value(counter_, false));
}

// Serving a class to others needs its real server, so the InprocServer32 path must stay and no
// saved copy may appear.
TEST_F(Actions, AddForServingTouchesOnlyTheCatalog) {
    const std::string before = CatalogText();
    ASSERT_TRUE(AddEntry(catalog_.Get(), counter_, Served(), kSurrogatePath, prompt_));
    EXPECT_NE(before, CatalogText());
    EXPECT_EQ(S_OK, Registered(counter_, false));
    EXPECT_EQ(S_FALSE, Registered(counter_, true));
    EXPECT_EQ(L"", Value(counter_, true));  // served entries get no URL
    EXPECT_EQ(FixtureServerPath(), Server(L"InprocServer32"));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, kClassKey + L"\\OldInprocServer32"));
}

// The URL has to be checked before the old entry is given up; otherwise a refused update would
// lose it.
TEST_F(Actions, UpdateWithEmptyUrlKeepsTheOldEntry) {
    ASSERT_TRUE(AddEntry(catalog_.Get(), counter_, Remote(L"http://old/", L"urn-a"), kSurrogatePath,
                         prompt_));
    EXPECT_FALSE(
        UpdateEntry(catalog_.Get(), counter_, Remote(L"", L"urn-b"), kSurrogatePath, prompt_));
    EXPECT_EQ(std::vector<UINT>{IDS_URL_REQUIRED}, prompt_.errors);
    EXPECT_EQ(std::vector<int>{IDC_URL}, prompt_.focus);
    EXPECT_EQ(S_OK, Registered(counter_, true));
    EXPECT_EQ(L"http://old/", Value(counter_, true));
}

TEST_F(Actions, AUrlWithASchemeNoCallCanUseIsRefused) {
    for (const wchar_t* url : {L"ftp://host/x", L"HTTPX://host/x"}) {
        prompt_ = {};
        EXPECT_FALSE(
            AddEntry(catalog_.Get(), counter_, Remote(url, L"urn-a"), kSurrogatePath, prompt_))
            << url;
        EXPECT_EQ(std::vector<UINT>{IDS_URL_SCHEME}, prompt_.errors) << url;
        EXPECT_EQ(std::vector<int>{IDC_URL}, prompt_.focus) << url;
        EXPECT_EQ(S_FALSE, Registered(counter_, true)) << url;
    }
    for (const wchar_t* url : {L"https://host/x", L"HTTP://host/x", L"host:8080/x"}) {
        prompt_ = {};
        EXPECT_TRUE(
            UpdateEntry(catalog_.Get(), counter_, Remote(url, L"urn-a"), kSurrogatePath, prompt_))
            << url;
        EXPECT_EQ(url, Value(counter_, true));
    }
}

TEST_F(Actions, UpdateReplacesUrlAndNamespace) {
    ASSERT_TRUE(AddEntry(catalog_.Get(), counter_, Remote(L"http://old/", L"urn-a"), kSurrogatePath,
                         prompt_));
    ASSERT_TRUE(UpdateEntry(catalog_.Get(), counter_, Remote(L"http://new/", L"x:urn-b"),
                            kSurrogatePath, prompt_));
    EXPECT_EQ(IDS_UPDATED, prompt_.informations.back());
    EXPECT_EQ(L"http://new/", Value(counter_, true));
    // A single colon ends a prefix too: "x:urn-b" becomes "m::urn-b".
    EXPECT_EQ(L"m::urn-b", Value(counter_, false));
    // The class was already redirected when the update ran. Saving the current path a second time
    // would have put the surrogate's path here.
    EXPECT_EQ(FixtureServerPath(), Server(L"OldInprocServer32"));
}

// Redirection belongs to the class, not to the interface. The second add finds the surrogate in
// InprocServer32 and must not save that as the class's own path, or the real server could no
// longer be restored.
TEST_F(Actions, SecondInterfaceOfARedirectedClassKeepsTheClassesOwnPath) {
    ASSERT_TRUE(AddEntry(catalog_.Get(), counter_, Remote(L"http://h/", L"urn-a"), kSurrogatePath,
                         prompt_));
    ASSERT_TRUE(
        AddEntry(catalog_.Get(), opaque_, Remote(L"http://h/", L"urn-b"), kSurrogatePath, prompt_));
    EXPECT_EQ(FixtureServerPath(), Server(L"OldInprocServer32"));
    EXPECT_EQ(kSurrogatePath, Server(L"InprocServer32"));
}

// Adding the second interface with delegation restores the whole class, even though the first
// interface still has its interception entry.
TEST_F(Actions, DelegationUndoesTheRedirection) {
    ASSERT_TRUE(AddEntry(catalog_.Get(), counter_, Remote(L"http://h/", L"urn-a"), kSurrogatePath,
                         prompt_));
    ASSERT_TRUE(AddEntry(catalog_.Get(), opaque_, Remote(L"http://h/", L"urn-b", kDelegation),
                         kSurrogatePath, prompt_));
    EXPECT_EQ(FixtureServerPath(), Server(L"InprocServer32"));
    // The threading model has to be in place after the round trip as well as the path, since COM
    // reads it from the same key.
    EXPECT_EQ(L"Both", quenby::test::ReadRegistryString(
                           HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32", L"ThreadingModel"));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, kClassKey + L"\\OldInprocServer32"));
}

TEST_F(Actions, RemoveForRemoteUseOfAServedOnlyEntry) {
    ASSERT_TRUE(AddEntry(catalog_.Get(), counter_, Served(), kSurrogatePath, prompt_));
    // The served add leaves the class alone, so it is redirected by hand here. A removal that
    // wrongly restored the class would then show in the last check.
    ASSERT_TRUE(RestoreClass(kFixtureClsid) &&
                RedirectClass(kFixtureClsid, kInterception, kSurrogatePath));
    const std::string before = CatalogText();
    EXPECT_FALSE(RemoveEntry(catalog_.Get(), counter_, Remote(L"", L""), prompt_));
    EXPECT_EQ(std::vector<UINT>{IDS_NOTHING_TO_REMOVE}, prompt_.errors);
    EXPECT_EQ(std::vector<UINT>{IDS_ADDED}, prompt_.informations);  // nothing since the add
    EXPECT_TRUE(prompt_.systemErrors.empty());
    EXPECT_EQ(before, CatalogText());
    EXPECT_EQ(kSurrogatePath, Server(L"InprocServer32"));  // nothing was done
}

// An add never acts as an update: with an entry in the same direction, the old URL and the whole
// catalog text must stay as they were.
TEST_F(Actions, AddWhereTheDirectionHasAnEntryChangesNothing) {
    ASSERT_TRUE(AddEntry(catalog_.Get(), counter_, Remote(L"http://old/", L"urn-a"), kSurrogatePath,
                         prompt_));
    const std::string before = CatalogText();
    EXPECT_FALSE(AddEntry(catalog_.Get(), counter_, Remote(L"http://new/", L"urn-b"),
                          kSurrogatePath, prompt_));
    EXPECT_EQ(std::vector<UINT>{IDS_ALREADY_IN_CATALOG}, prompt_.errors);
    EXPECT_EQ(before, CatalogText());
    EXPECT_EQ(L"http://old/", Value(counter_, true));

    // The other direction is another entry.
    ASSERT_TRUE(AddEntry(catalog_.Get(), counter_, Served(), kSurrogatePath, prompt_));
    EXPECT_EQ(S_OK, Registered(counter_, false));
    EXPECT_EQ(L"http://old/", Value(counter_, true));
}

TEST_F(Actions, RemovingTheServedEntryLeavesRemoteUseAlone) {
    ASSERT_TRUE(AddEntry(catalog_.Get(), counter_, Remote(L"http://h/", L"urn-a"), kSurrogatePath,
                         prompt_));
    ASSERT_TRUE(AddEntry(catalog_.Get(), counter_, Served(), kSurrogatePath, prompt_));
    ASSERT_TRUE(RemoveEntry(catalog_.Get(), counter_, Served(), prompt_));
    EXPECT_EQ(IDS_REMOVED, prompt_.informations.back());
    EXPECT_EQ(S_FALSE, Registered(counter_, false));
    EXPECT_EQ(S_OK, Registered(counter_, true));
    // The remote entry still needs the surrogate, so removing the served one must not restore the
    // class.
    EXPECT_EQ(kSurrogatePath, Server(L"InprocServer32"));
}

// The message follows what happened, not which function was called: the first update finds no
// entry and reports an add, the second finds that entry and reports an update.
TEST_F(Actions, UpdateWithoutAnEntrySaysItAdded) {
    ASSERT_TRUE(UpdateEntry(catalog_.Get(), counter_, Served(), kSurrogatePath, prompt_));
    EXPECT_EQ(std::vector<UINT>{IDS_ADDED}, prompt_.informations);
    ASSERT_TRUE(UpdateEntry(catalog_.Get(), counter_, Served(), kSurrogatePath, prompt_));
    EXPECT_EQ(IDS_UPDATED, prompt_.informations.back());
    EXPECT_EQ(S_OK, Registered(counter_, false));
}

TEST_F(Actions, AnUnloadableCatalogIsNamedInTheError) {
    // The root element is never closed, so the file is not well-formed XML. The catalog object
    // already exists by now, so the failure comes from the add and not from its creation.
    quenby::test::WriteFileBytes(quenby::test::BinPath(L"config_tests_catalog.xml"), "<Catalog>");
    EXPECT_FALSE(AddEntry(catalog_.Get(), counter_, Served(), kSurrogatePath, prompt_));
    // An ASSERT, because the next line indexes the first element. The error and the operation at
    // the same index belong together.
    ASSERT_EQ(1u, prompt_.systemErrors.size());
    const std::wstring text = ErrorText(prompt_.systemErrors[0], prompt_.operations[0]);
    EXPECT_NE(std::wstring::npos, text.find(LoadText(IDS_OP_ADD))) << WideToAnsi(text);
    EXPECT_NE(std::wstring::npos, text.find(L"config_tests_catalog.xml")) << WideToAnsi(text);
    EXPECT_NE(std::wstring::npos, text.find(CodeText(prompt_.systemErrors[0])));
}

TEST_F(Actions, RemoveTakesTheEntryAndRestoresTheClass) {
    ASSERT_TRUE(AddEntry(catalog_.Get(), counter_, Remote(L"http://h/", L"urn-a"), kSurrogatePath,
                         prompt_));
    // The URL and namespace are left empty: a removal finds its entry by class, interface and
    // direction, and doesn't ask for either text.
    ASSERT_TRUE(RemoveEntry(catalog_.Get(), counter_, Remote(L"", L""), prompt_));
    EXPECT_EQ(S_FALSE, Registered(counter_, true));
    EXPECT_EQ(FixtureServerPath(), Server(L"InprocServer32"));
}

// An add for remote use changes both the catalog and the registry. When the registry half fails,
// no entry may remain, or the catalog would list a class that isn't redirected.
TEST_F(Actions, FailedRedirectionRemovesTheEntryAgain) {
    ActionTarget unregistered = counter_;
    unregistered.clsid = L"{6C1D2A01-5E4B-4C3A-9A10-C0F1C0F1AFFF}";  // no class key to rewrite
    EXPECT_FALSE(AddEntry(catalog_.Get(), unregistered, Remote(L"http://h/", L"urn-a"),
                          kSurrogatePath, prompt_));
    EXPECT_EQ(std::vector<HRESULT>{static_cast<HRESULT>(0x800703F5)}, prompt_.systemErrors);
    EXPECT_EQ(S_FALSE, Registered(unregistered, true));
    EXPECT_TRUE(prompt_.informations.empty());
}

TEST_F(Actions, CatalogFailuresAreShownWithTheirCode) {
    ActionTarget badIid = counter_;
    badIid.iid = L"not a guid";
    EXPECT_FALSE(AddEntry(catalog_.Get(), badIid, Served(), kSurrogatePath, prompt_));
    ASSERT_EQ(1u, prompt_.systemErrors.size());
    EXPECT_TRUE(FAILED(prompt_.systemErrors[0]));
    // "<Catalog/>" is 10 characters long, so this compares the whole empty root and ignores what
    // follows it. An added entry would need an opening tag instead.
    EXPECT_EQ("<Catalog/>", CatalogText().substr(0, 10));

    ActionTarget noLibrary = counter_;
    noLibrary.typeLibraryPath.reset();
    EXPECT_FALSE(AddEntry(catalog_.Get(), noLibrary, Served(), kSurrogatePath, prompt_));
    // The error from the bad interface ID is still in the list, so this one is the last and not
    // the first.
    EXPECT_EQ(STG_E_INVALIDHANDLE, prompt_.systemErrors.back());
}

// The rows fix the order of the checks: the item comes before its parent. A class selected under a
// parent without data has two problems, and E_NOINTERFACE for the item wins. For both item and
// parent, a missing one gives STG_E_INVALIDHANDLE, while one that is there without data gives
// MEM_E_INVALID_LINK.
TEST(SelectedInterface, FirstProblemIsReported) {
    CObjectData cls, iface, plain;
    cls.kind = CObjectData::kClass;
    iface.kind = CObjectData::kInterface;
    iface.encodable = 1;
    plain.kind = CObjectData::kInterface;
    struct Case {
        bool hasItem;
        const CObjectData* item;
        bool hasParent;
        const CObjectData* parent;
        HRESULT expected;
    } cases[] = {
        {false, nullptr, false, nullptr, STG_E_INVALIDHANDLE},
        {true, nullptr, true, &cls, MEM_E_INVALID_LINK},
        {true, &plain, true, &cls, E_NOINTERFACE},
        {true, &cls, true, nullptr, E_NOINTERFACE},
        {true, &iface, false, nullptr, STG_E_INVALIDHANDLE},
        {true, &iface, true, nullptr, MEM_E_INVALID_LINK},
        {true, &iface, true, &cls, S_OK},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, CheckSelectedInterface(c.hasItem, c.item, c.hasParent, c.parent));
}
