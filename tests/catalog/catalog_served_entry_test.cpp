// The extension's one-look lookup of a served entry answers as IsRegisteredObject,
// IsRegisteredInterface and GetTLBFile asked in that order, whether the file was just
// written (nothing kept) or has settled (answers kept with its parse).
#include "catalog_fixture.h"
#include "file_identity.h"
#include "served_entry.h"
#include "com_owners.h"
#include "text_conversion.h"

#include <optional>
#include <string>

using namespace quenby;
using namespace quenby::test;

namespace {

// The starting code stands when the lookup could not be asked at all. An absent path means a null
// string came back, which is kept apart from an empty one, and equality covers both the code and
// the path.
struct Answer {
    HRESULT hr = E_UNEXPECTED;
    std::optional<std::wstring> path;
    bool operator==(const Answer& o) const { return hr == o.hr && path == o.path; }
};

// Lets a failed EXPECT_EQ print both answers readably; the code is in hex, as HRESULTs are usually
// written.
std::ostream& operator<<(std::ostream& os, const Answer& a) {
    os << "hr " << std::hex << a.hr;
    if (a.path) os << " path \"" << WideToAnsi(*a.path) << "\"";
    return os;
}

// What the extension asked before: the three operations, each failure ending the walk.
Answer ThreeOperations(ISOAPCatalog* catalog, const Bstr& clsid, const Bstr& iid,
                       const Variant& direction) {
    Answer a;
    a.hr = catalog->IsRegisteredObject(clsid.Get());
    // Compared with S_OK rather than tested with FAILED, because S_FALSE is a success code and
    // must end the walk too.
    if (a.hr != S_OK) return a;
    a.hr = catalog->IsRegisteredInterface(clsid.Get(), iid.Get(), *direction.Get());
    if (a.hr != S_OK) return a;
    Bstr path;
    a.hr = catalog->GetTLBFile(clsid.Get(), path.Put());
    // Recorded whatever the code was, so a path handed out along with a failure would show as a
    // difference.
    if (path.Get()) a.path = path.Str();
    return a;
}

Answer OneLook(ISOAPCatalog* catalog, const Bstr& clsid, const Bstr& iid,
               const Variant& direction) {
    ComPtr<IServedEntry> entry;
    // EXPECT rather than ASSERT, since the fatal form can only be used in a function returning
    // void; the test of entry below does the early return.
    EXPECT_EQ(S_OK, catalog->QueryInterface(__uuidof(IServedEntry), entry.PutVoid()));
    Answer a;
    if (!entry) return a;
    // Starts as a non-null junk pointer, so the lookup has to write the out parameter itself even
    // when it finds nothing. Own then takes over whatever was written, and a null leaves the
    // answer without a path.
    BSTR path = reinterpret_cast<BSTR>(1);
    a.hr = entry->FindServedEntry(clsid.Get(), iid.Get(), *direction.Get(), &path);
    Bstr owned = Bstr::Own(path);
    if (owned.Get()) a.path = owned.Str();
    return a;
}

// Four objects, each with a shape of its own: 1 has one interface per direction, 2 has its type
// library ahead of the interface with an XML comment between, 3 has no type library and 4 an empty
// one.
const char kCatalog[] =
    "<Catalog>"
    "<Object CLSID=\"{0A0A0A0A-0000-0000-0000-000000000001}\">"
    "<Interface IID=\"{1A1A1A1A-0000-0000-0000-000000000001}\" isOutgoing=\"false\"/>"
    "<Interface IID=\"{1B1B1B1B-0000-0000-0000-000000000002}\" isOutgoing=\"true\"/>"
    "<TLB>C:\\libs\\first.tlb</TLB></Object>"
    "<Object CLSID=\"{0A0A0A0A-0000-0000-0000-000000000002}\"><TLB>C:\\libs\\second.tlb</TLB>"
    "<!-- a comment --><Interface IID=\"{1A1A1A1A-0000-0000-0000-000000000001}\" "
    "isOutgoing=\"false\"/></Object>"
    "<Object CLSID=\"{0A0A0A0A-0000-0000-0000-000000000003}\">"
    "<Interface IID=\"{1A1A1A1A-0000-0000-0000-000000000001}\" isOutgoing=\"false\"/></Object>"
    "<Object CLSID=\"{0A0A0A0A-0000-0000-0000-000000000004}\">"
    "<Interface IID=\"{1A1A1A1A-0000-0000-0000-000000000001}\" isOutgoing=\"false\"/>"
    "<TLB/></Object>"
    "</Catalog>";

// Carries the expected code as well, because comparing the two routes alone would pass if both
// were wrong in the same way.
struct Question {
    const char* what;
    const wchar_t* clsid;
    const wchar_t* iid;
    Variant direction;
    HRESULT expected;
};

std::vector<Question> Questions() {
    const wchar_t* a = L"{0A0A0A0A-0000-0000-0000-000000000001}";
    const wchar_t* x = L"{1A1A1A1A-0000-0000-0000-000000000001}";
    const wchar_t* y = L"{1B1B1B1B-0000-0000-0000-000000000002}";
    std::vector<Question> q;
    q.push_back({"served entry", a, x, Dir(false), S_OK});
    // Interface and direction must match in the same entry: this interface is listed only with
    // isOutgoing "false", the next one only with "true".
    q.push_back({"entry of the other direction", a, x, Dir(true), S_FALSE});
    q.push_back({"other interface's direction", a, y, Dir(false), S_FALSE});
    q.push_back({"the used entry", a, y, Dir(true), S_OK});
    q.push_back({"type library ahead of the entry", L"{0A0A0A0A-0000-0000-0000-000000000002}", x,
                 Dir(false), S_OK});
    // Here and in the next question the class and interface are both found, so S_FALSE can come
    // only from the third operation.
    q.push_back(
        {"no type library", L"{0A0A0A0A-0000-0000-0000-000000000003}", x, Dir(false), S_FALSE});
    q.push_back({"empty type library element", L"{0A0A0A0A-0000-0000-0000-000000000004}", x,
                 Dir(false), S_FALSE});
    // Class ids are matched as text, case included: 0a0a0a0a does not find 0A0A0A0A.
    q.push_back(
        {"class in lower case", L"{0a0a0a0a-0000-0000-0000-000000000001}", x, Dir(false), S_FALSE});
    q.push_back({"class not catalogued", L"{0A0A0A0A-0000-0000-0000-000000000009}", x, Dir(false),
                 S_FALSE});
    // This question and the next fix the order of the checks. The direction is converted only once
    // the class is found, so "maybe" is a type mismatch for a catalogued class but plain S_FALSE
    // for an unknown one.
    q.push_back(
        {"direction that is no boolean", a, x, Variant::FromBstr(L"maybe"), DISP_E_TYPEMISMATCH});
    q.push_back({"no boolean, class not catalogued", L"{0A0A0A0A-0000-0000-0000-000000000009}", x,
                 Variant::FromBstr(L"maybe"), S_FALSE});
    return q;
}

}  // namespace

TEST_F(CatalogTest, TheServedEntryLookupAnswersAsTheThreeOperations) {
    WriteCatalog(kCatalog);
    const std::vector<Question> questions = Questions();
    auto askAll = [&](const char* when) {
        SCOPED_TRACE(when);
        // One new object serves both rounds of a pass, so the second round can meet answers kept
        // by the first.
        auto catalog = Open();
        // Twice: the second finds what the first kept, once the file is settled.
        for (int round = 0; round < 2; ++round)
            for (const Question& q : questions) {
                SCOPED_TRACE(q.what);
                const Bstr clsid(q.clsid), iid(q.iid);
                // The one look goes first, so in the first round it cannot lean on the three
                // operations having just answered the same question.
                const Answer one = OneLook(catalog.Get(), clsid, iid, q.direction);
                EXPECT_EQ(ThreeOperations(catalog.Get(), clsid, iid, q.direction), one);
                EXPECT_EQ(q.expected, one.hr);
            }
    };
    // Must directly follow the write, while the file still counts as unsettled.
    askAll("just written");
    // Polls for up to 100 times 100 ms, about ten seconds, until the file yields an identity; the
    // assertion below keeps the settled pass from running on an unsettled file.
    for (int i = 0; i < 100 && !FileIdentity::Of(file_); ++i) Sleep(100);
    ASSERT_TRUE(FileIdentity::Of(file_)) << "never settled";
    askAll("settled");
}

TEST_F(CatalogTest, TheServedEntryLookupFailsAsTheThreeOperationsOnABadFile) {
    const Bstr clsid(L"{0A0A0A0A-0000-0000-0000-000000000001}");
    const Bstr iid(L"{1A1A1A1A-0000-0000-0000-000000000001}");
    // A mismatched end tag first, then a null standing for no file. The cast gives the list a
    // single element type.
    for (const char* text : {"<Catalog><Object></Catalog>", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(text ? text : "no file");
        if (text)
            WriteCatalog(text);
        else
            DeleteFileW(file_.c_str());
        auto catalog = Open();
        const Answer one = OneLook(catalog.Get(), clsid, iid, Dir(false));
        // FAILED leaves out S_FALSE, so an unreadable catalog may not pass for one that merely
        // lacks the entry.
        EXPECT_TRUE(FAILED(one.hr)) << one;
        EXPECT_EQ(ThreeOperations(catalog.Get(), clsid, iid, Dir(false)), one);
    }
    // The catalog file is still deleted at this point, so E_POINTER also shows that a null out
    // pointer is reported ahead of the file's own failure.
    auto catalog = Open();
    ComPtr<IServedEntry> entry;
    ASSERT_EQ(S_OK, catalog->QueryInterface(__uuidof(IServedEntry), entry.PutVoid()));
    EXPECT_EQ(E_POINTER,
              entry->FindServedEntry(clsid.Get(), iid.Get(), *Dir(false).Get(), nullptr));
    // COM requires that asking any interface of an object for IUnknown gives the same pointer, so
    // the extra interface may not live on a separate object.
    ComPtr<IUnknown> a, b;
    ASSERT_EQ(S_OK, catalog->QueryInterface(IID_IUnknown, a.PutVoid()));
    ASSERT_EQ(S_OK, entry->QueryInterface(IID_IUnknown, b.PutVoid()));
    EXPECT_EQ(a.Get(), b.Get()) << "one object, one identity";
}
