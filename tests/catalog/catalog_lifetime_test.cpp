// The lifetime of a served entry: read from the "lifetime" attribute of its "Interface"
// element, written only when it is not the default, and never on entries of the other
// direction.
#include "catalog_fixture.h"
#include "served_entry.h"

#include <string>

using namespace quenby;
using namespace quenby::test;

namespace {

const wchar_t kClass[] = L"{0A0A0A0A-0000-0000-0000-000000000001}";
const wchar_t kPerObjectIid[] = L"{1A1A1A1A-0000-0000-0000-000000000001}";
const wchar_t kPerRequestIid[] = L"{1A1A1A1A-0000-0000-0000-000000000002}";
// Its attribute differs from the known value only by a capital letter, which is enough to make it
// read as the default.
const wchar_t kOddIid[] = L"{1A1A1A1A-0000-0000-0000-000000000003}";
const wchar_t kUsedIid[] = L"{1A1A1A1A-0000-0000-0000-000000000004}";

// Three served entries and one for remote use, all of one class, with the type library element
// among them so that lookups must go past it.
const char kCatalog[] =
    "<Catalog>"
    "<Object CLSID=\"{0A0A0A0A-0000-0000-0000-000000000001}\">"
    "<Interface IID=\"{1A1A1A1A-0000-0000-0000-000000000001}\" isOutgoing=\"false\" "
    "lifetime=\"object\"/>"
    "<TLB>C:\\libs\\first.tlb</TLB>"
    "<Interface IID=\"{1A1A1A1A-0000-0000-0000-000000000002}\" isOutgoing=\"false\"/>"
    "<Interface IID=\"{1A1A1A1A-0000-0000-0000-000000000003}\" isOutgoing=\"false\" "
    "lifetime=\"Object\"/>"
    "<Interface IID=\"{1A1A1A1A-0000-0000-0000-000000000004}\" isOutgoing=\"true\" "
    "lifetime=\"object\"/>"
    "</Object></Catalog>";

// Returns an empty pointer, with the failure recorded, when the interface is refused. The result
// holds its own reference, so it can outlive the catalog pointer passed in.
ComPtr<IServedLifetime> Lifetime(ISOAPCatalog* catalog) {
    ComPtr<IServedLifetime> lifetime;
    EXPECT_EQ(S_OK, catalog->QueryInterface(__uuidof(IServedLifetime), lifetime.PutVoid()));
    return lifetime;
}

}  // namespace

TEST_F(CatalogTest, AServedEntrysLifetimeIsReadFromItsAttribute) {
    WriteCatalog(kCatalog);
    const std::string before = CatalogText();
    struct Case {
        const char* what;
        const wchar_t* iid;
        HRESULT expected;
        long lifetime;
    };
    // Entries that are not served still give a lifetime, the default, along with S_FALSE.
    const Case cases[] = {
        {"per object", kPerObjectIid, S_OK, ServedPerObject},
        {"no attribute: per request", kPerRequestIid, S_OK, ServedPerRequest},
        {"a text this catalog never writes", kOddIid, S_OK, ServedPerRequest},
        {"an entry for remote use is no served entry", kUsedIid, S_FALSE, ServedPerRequest},
        {"not catalogued", L"{1A1A1A1A-0000-0000-0000-000000000009}", S_FALSE, ServedPerRequest},
    };
    auto catalog = Open();
    ComPtr<IServedLifetime> lifetime = Lifetime(catalog.Get());
    ASSERT_TRUE(lifetime);
    const Bstr clsid(kClass);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bstr iid(c.iid);
        // Starts at -1 so that a call which leaves the output unwritten is caught, on the S_FALSE
        // rows too.
        long got = -1;
        EXPECT_EQ(c.expected, lifetime->GetLifetime(clsid.Get(), iid.Get(), &got));
        EXPECT_EQ(c.lifetime, got);
        // The extension's one look gives the same lifetime beside the type library.
        BSTR path = nullptr;
        got = -1;
        EXPECT_EQ(c.expected, lifetime->FindServedLifetime(clsid.Get(), iid.Get(), &path, &got));
        // Takes over the returned string at once, so it is freed whatever the checks below give.
        Bstr owned = Bstr::Own(path);
        EXPECT_EQ(c.lifetime, got);
        // The path comes only with a served entry. For kUsedIid the class does have a type
        // library, yet the answer is S_FALSE and the path stays empty.
        EXPECT_EQ(c.expected == S_OK ? L"C:\\libs\\first.tlb" : L"", owned.Str());
    }
    EXPECT_EQ(before, CatalogText()) << "reading changes nothing";
    long got = 0;
    // Each output pointer is tested as null while the other arguments are good, so E_POINTER can
    // only be about that one.
    EXPECT_EQ(E_POINTER, lifetime->GetLifetime(clsid.Get(), Bstr(kPerObjectIid).Get(), nullptr));
    BSTR path = nullptr;
    EXPECT_EQ(E_POINTER,
              lifetime->FindServedLifetime(clsid.Get(), Bstr(kPerObjectIid).Get(), &path, nullptr));
    EXPECT_EQ(E_POINTER,
              lifetime->FindServedLifetime(clsid.Get(), Bstr(kPerObjectIid).Get(), nullptr, &got));
}

TEST_F(CatalogTest, PuttingTheLifetimeWritesOnlyWhatDiffersFromTheDefault) {
    WriteCatalog(kCatalog);
    const std::string before = CatalogText();
    auto catalog = Open();
    ComPtr<IServedLifetime> lifetime = Lifetime(catalog.Get());
    ASSERT_TRUE(lifetime);
    const Bstr clsid(kClass), perRequest(kPerRequestIid), used(kUsedIid);

    // Nothing to change, nothing to refuse: the file keeps its bytes.
    EXPECT_EQ(S_OK, lifetime->PutLifetime(clsid.Get(), perRequest.Get(), ServedPerRequest));
    // This entry already carries the attribute, but its direction is true, so there is no served
    // entry to change.
    EXPECT_EQ(S_FALSE, lifetime->PutLifetime(clsid.Get(), used.Get(), ServedPerObject));
    EXPECT_EQ(S_FALSE, lifetime->PutLifetime(Bstr(L"{0A0A0A0A-0000-0000-0000-000000000009}").Get(),
                                             perRequest.Get(), ServedPerObject));
    // The entry exists, so it is the value 2 that is refused.
    EXPECT_EQ(E_INVALIDARG, lifetime->PutLifetime(clsid.Get(), perRequest.Get(), 2));
    EXPECT_EQ(before, CatalogText());

    long got = -1;
    ASSERT_EQ(S_OK, lifetime->PutLifetime(clsid.Get(), perRequest.Get(), ServedPerObject));
    EXPECT_EQ(S_OK, lifetime->GetLifetime(clsid.Get(), perRequest.Get(), &got));
    EXPECT_EQ(ServedPerObject, got);
    // Another catalog object, as another process would read it.
    got = -1;
    // Open makes a new object, so nothing kept in the first one can supply the answer.
    EXPECT_EQ(S_OK, Lifetime(Open().Get())->GetLifetime(clsid.Get(), perRequest.Get(), &got));
    EXPECT_EQ(ServedPerObject, got);

    // Going back to the default takes the attribute out again instead of writing a text for it.
    ASSERT_EQ(S_OK, lifetime->PutLifetime(clsid.Get(), perRequest.Get(), ServedPerRequest));
    EXPECT_EQ(S_OK, lifetime->GetLifetime(clsid.Get(), perRequest.Get(), &got));
    EXPECT_EQ(ServedPerRequest, got);
    const std::string after = CatalogText();
    const std::string entry = "{1A1A1A1A-0000-0000-0000-000000000002}\" isOutgoing=\"false\"";
    const size_t at = after.find(entry);
    ASSERT_NE(std::string::npos, at) << after;
    // The searched text ends right after the isOutgoing value, so the next two characters decide:
    // "/>" if the element closes there, a space and an "l" if the lifetime were still written.
    EXPECT_EQ("/>", after.substr(at + entry.size(), 2)) << "the attribute is gone: " << after;
    // The entry of the other direction keeps what it had.
    got = -1;
    // This is a served entry of the same class, whose attribute must outlast the changes made to
    // its neighbour.
    EXPECT_EQ(S_OK, lifetime->GetLifetime(clsid.Get(), Bstr(kPerObjectIid).Get(), &got));
    EXPECT_EQ(ServedPerObject, got);
}
