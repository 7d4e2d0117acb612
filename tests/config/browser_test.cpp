// What the browser finds for a class, and what a selection tells the dialog.
#include "com_objects.h"
#include "config_machine.h"
#include "interface_walk.h"
#include "selection.h"
#include "com_owners.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace quenby;
using namespace quenby::config;
using namespace quenby::config::test;

namespace {

// Runs the interface walk and the selection description against the fixture class and a real
// catalog. The tree's item data is built by hand in cls_ and iface_, so no window is needed: SetUp
// marks the interface encodable itself, and only the walk test finds that out from the type
// library.
class Browser : public ::testing::Test {
  protected:
    void SetUp() override {
        PrepareMachine();
        ResetCatalog();
        ASSERT_EQ(S_OK, CreateCatalog(catalog_));
        cls_.kind = CObjectData::kClass;
        CLSIDFromString(kFixtureClsid, &cls_.guid);
        iface_.kind = CObjectData::kInterface;
        iface_.encodable = 1;
        IIDFromString(kCounterIid, &iface_.guid);
    }
    void TearDown() override { ResetCatalog(); }
    // A null url or ns leaves that value unset. The ASSERT ends only this helper, so the calling
    // test goes on after a failed add.
    void Put(bool remote, const wchar_t* url, const wchar_t* ns) {
        Bstr clsid(kFixtureClsid), iid(kCounterIid), tlb(FixtureTypeLibPath());
        Variant v = Variant::FromBool(remote);
        ASSERT_EQ(S_OK, catalog_->Add2(clsid.Get(), iid.Get(), tlb.Get(), *v.Get()));
        if (url) {
            Bstr u(url);
            catalog_->PutEndpointURL(clsid.Get(), iid.Get(), *v.Get(), u.Get());
        }
        if (ns) {
            Bstr n(ns);
            catalog_->PutNamespace(clsid.Get(), iid.Get(), *v.Get(), n.Get());
        }
    }
    // Hands back the notification together with whether it should be sent, so a test can look at
    // both.
    SelectionNotify Describe(const CObjectData* data, const CObjectData* parent, bool* sent) {
        SelectionNotify n;
        // Filled with a nonzero pattern so that a field DescribeSelection forgets to set can't
        // pass for a zero or an empty string. The code is set afterwards because this would
        // overwrite it.
        std::memset(&n, 0x5A, sizeof(n));
        n.header.code = kSelectionNotifyCode;
        *sent = DescribeSelection(catalog_.Get(), data, parent, n);
        return n;
    }

    // Comes before the catalog and the item data, so it is destroyed last and their interface
    // pointers are released while COM is still initialised.
    ComInit com_{COINIT_APARTMENTTHREADED};
    ComPtr<ISOAPCatalog> catalog_;
    CObjectData cls_, iface_;
};

}  // namespace

TEST_F(Browser, FixtureInterfacesAreFoundAndJudged) {
    ComPtr<IEncodeTLB> encoder;
    ASSERT_EQ(S_OK, CreateEncoder(encoder));
    ASSERT_EQ(S_OK, CreateClassInstance(cls_));
    ASSERT_TRUE(cls_.instance);
    EXPECT_FALSE(cls_.classFactory);  // held only while the instance is made
    int reported = 0;
    auto found = WalkInterfaces(cls_.instance.Get(), encoder.Get(), kFixtureClsid,
                                [&](const std::wstring&) { ++reported; });
    // Gives end() for an interface that wasn't found, which is why both results are asserted
    // before they are used.
    auto find = [&](const wchar_t* iid) {
        return std::find_if(found.begin(), found.end(),
                            [&](const InterfaceEntry& e) { return e.iidText == iid; });
    };
    auto counter = find(kCounterIid);
    auto opaque = find(kOpaqueIid);
    ASSERT_NE(found.end(), counter);
    ASSERT_NE(found.end(), opaque);
    EXPECT_EQ(L"IFixtureCounter", counter->name);
    EXPECT_TRUE(counter->encodable);
    // As the type library registration wrote it, possibly with a "\\?\" in front.
    const std::wstring path = counter->typeLibraryPath.value_or(L"");
    // Only the end of the path is compared, which allows for either form. The size check comes
    // first because the subtraction would wrap around for a shorter path.
    const std::wstring tail = L"\\config_fixture.tlb";
    EXPECT_TRUE(path.size() > tail.size() &&
                path.compare(path.size() - tail.size(), tail.size(), tail) == 0);
    // An interface that can't be encoded is still listed, only marked, so the walk must not drop
    // it.
    EXPECT_FALSE(opaque->encodable);
    // Every readable interface name is reported, answered or not.
    EXPECT_GT(reported, static_cast<int>(found.size()));
    // The callback runs at most once for each interface counted, and names that can't be read are
    // left out.
    EXPECT_LE(reported, static_cast<int>(CountInterfaces()));
    // The instance was asked for nothing else it does not have.
    for (const auto& e : found) {
        ComPtr<IUnknown> p;
        EXPECT_EQ(S_OK, cls_.instance->QueryInterface(e.iid, p.PutVoid())) << e.name.c_str();
    }
}

TEST_F(Browser, ADispinterfaceIsJudgedByWhatItsInvokeCarries) {
    ComPtr<IEncodeTLB> encoder;
    ASSERT_EQ(S_OK, CreateEncoder(encoder));
    EXPECT_TRUE(IsEncodable(encoder.Get(), FixtureTypeLibPath(), kFixtureClsid,
                            L"{6C1D2A01-5E4B-4C3A-9A10-C0F1C0F1A003}"));
    EXPECT_FALSE(IsEncodable(encoder.Get(), FixtureTypeLibPath(), kFixtureClsid,
                             L"{6C1D2A01-5E4B-4C3A-9A10-C0F1C0F1A004}"));
}

// No class is registered under this ID, so creation fails, and neither the factory nor the
// instance may be left in the item data.
TEST_F(Browser, ClassThatCannotBeMadeHoldsNothing) {
    CObjectData missing;
    missing.kind = CObjectData::kClass;
    CLSIDFromString(L"{6C1D2A01-5E4B-4C3A-9A10-C0F1C0F1AFFF}", &missing.guid);
    EXPECT_TRUE(FAILED(CreateClassInstance(missing)));
    EXPECT_FALSE(missing.instance);
    EXPECT_FALSE(missing.classFactory);
}

// With nothing selected a notification still goes out, so the dialog can clear its fields. The
// zeros and empty strings checked here must have been written over the fill pattern.
TEST_F(Browser, NonEncodableOrEmptySelectionSendsNoItem) {
    bool sent = false;
    auto n = Describe(nullptr, nullptr, &sent);
    EXPECT_TRUE(sent);
    EXPECT_EQ(nullptr, n.item);
    EXPECT_EQ(0, n.encodable);
    EXPECT_EQ(kSelectionNotifyCode, n.header.code);
    EXPECT_EQ('\0', n.endpointUrl[0]);
    EXPECT_EQ('\0', n.namespaceText[0]);
}

TEST_F(Browser, ClassSelectionSendsNothing) {
    // Starts as the opposite of the expected result, so the check can't pass on the initial value.
    bool sent = true;
    Describe(&cls_, nullptr, &sent);
    EXPECT_FALSE(sent);
}

TEST_F(Browser, InterfaceSelectionReportsBothDirections) {
    struct Case {
        const char* what;
        bool remote, served;
        LONG inRemote, inServed;
        const char* url;
        const char* ns;
    } cases[] = {
        {"uncatalogued", false, false, 0, 0, "", ""},
        {"served only", false, true, 0, 1, "", ""},
        {"remote", true, false, 1, 0, "http://h/soap", "m::urn-x"},
        {"both", true, true, 1, 1, "http://h/soap", "m::urn-x"},
    };
    for (const auto& c : cases) {
        // The same catalog object is used throughout, so it has to notice that the file was reset:
        // the "remote" case would otherwise still see the entry served in the case before.
        ResetCatalog();
        if (c.remote) Put(true, L"http://h/soap", L"m::urn-x");
        // The served entry gets its own URL and namespace to show that they never reach the
        // notification: "served only" expects empty texts and "both" expects the remote ones.
        if (c.served) Put(false, L"http://served/", L"m::served");
        bool sent = false;
        auto n = Describe(&iface_, &cls_, &sent);
        ASSERT_TRUE(sent) << c.what;
        EXPECT_EQ(&iface_, n.item) << c.what;
        EXPECT_EQ(1, n.encodable) << c.what;
        EXPECT_EQ(c.inRemote, n.inCatalogRemote) << c.what;
        EXPECT_EQ(c.inServed, n.inCatalogServed) << c.what;
        EXPECT_STREQ(c.url, n.endpointUrl) << c.what;
        EXPECT_STREQ(c.ns, n.namespaceText) << c.what;
    }
}

TEST_F(Browser, LongUrlIsCutToItsField) {
    // 9 + 400 = 409 characters go in and 259 come out, followed by the terminating null that
    // strlen needs.
    const std::wstring url = L"http://h/" + std::wstring(400, L'u');
    Put(true, url.c_str(), L"m::n");
    bool sent = false;
    auto n = Describe(&iface_, &cls_, &sent);
    ASSERT_TRUE(sent);
    EXPECT_EQ(259u, std::strlen(n.endpointUrl));
    EXPECT_EQ(0, std::strncmp(n.endpointUrl, "http://h/uuu", 12));
}
