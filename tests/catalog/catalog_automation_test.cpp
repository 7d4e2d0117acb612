// The operations through IDispatch::Invoke give what the vtable gives.
#include "catalog_fixture.h"
#include "com_owners.h"
#include "text_conversion.h"

#include <functional>
#include <vector>

using namespace quenby;
using namespace quenby::test;

namespace {

// These two texts must match kState exactly, because the catalog compares keys as text, case
// included.
const wchar_t kClass[] = L"{0A0A0A0A-0000-0000-0000-000000000001}";
const wchar_t kIface[] = L"{1A1A1A1A-0000-0000-0000-000000000001}";

// One class with one interface in the direction true, an endpoint URL and a type library, but no
// Namespace element. Rows that ask for the namespace or for the direction false therefore find
// nothing.
const char kState[] =
    "<Catalog><Object CLSID=\"{0A0A0A0A-0000-0000-0000-000000000001}\">"
    "<Interface IID=\"{1A1A1A1A-0000-0000-0000-000000000001}\" isOutgoing=\"true\">"
    "<EndpointURL>http://host/a</EndpointURL></Interface>"
    "<TLB>C:\\libs\\a.tlb</TLB></Object></Catalog>";

// What one call leaves to compare: its result, its returned string and the catalog file's bytes
// afterwards.
struct Outcome {
    HRESULT hr;
    std::wstring out;  // the [out, retval] string, if any
    std::string file;
};

// One row: the vtable call, and the same call as a DISPID with its arguments in order.
struct Row {
    const char* name;
    DISPID id;
    std::vector<Variant> args;
    // The second parameter takes a returned string; rows whose method returns none leave it empty,
    // as ByDispatch leaves its own string empty.
    std::function<HRESULT(ISOAPCatalog*, Bstr&)> vtable;
};

Variant S(const wchar_t* s) { return Variant::FromBstr(s); }

// Pushes the values one by one, left to right, so each temporary is moved into the vector; an
// initializer list would only let its elements be copied.
template <class... V>
std::vector<Variant> Args(V&&... values) {
    std::vector<Variant> args;
    (args.push_back(std::forward<V>(values)), ...);
    return args;
}

// Makes the row's call through Invoke and brings the answer into the same form as the vtable
// call's. The file reader comes in as a function because CatalogText belongs to the fixture.
Outcome ByDispatch(ISOAPCatalog* cat, const Row& row, const std::function<std::string()>& file) {
    // DISPPARAMS hold the arguments last one first.
    std::vector<VARIANT> args;
    // Each VARIANT is copied bit by bit, so its string still belongs to row.args and must not be
    // cleared here. Remove's class, IID and direction become args[0] direction, args[1] IID,
    // args[2] class.
    for (auto it = row.args.rbegin(); it != row.args.rend(); ++it) args.push_back(*it->Get());
    DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    Variant result;
    EXCEPINFO excep{};
    UINT argErr = 0;
    HRESULT hr = cat->Invoke(row.id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                             result.Put(), &excep, &argErr);
    // Invoke may report a failure as DISP_E_EXCEPTION with the method's own code in scode; taking
    // that code out lets it be compared with the vtable's result.
    if (hr == DISP_E_EXCEPTION) hr = excep.scode;
    // The caller owns the three EXCEPINFO strings. SysFreeString accepts null, so calls that
    // raised nothing need no test.
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
    std::wstring out;
    if (result->vt == VT_BSTR && result->bstrVal) out = result->bstrVal;
    return {hr, out, file()};
}

}  // namespace

TEST_F(CatalogTest, InvokeByDispidGivesTheVtableResults) {
    auto cat = Open();
    const Variant yes = Dir(true), no = Dir(false);
    const wchar_t* c = kClass;
    const wchar_t* i = kIface;
    // The temporary Bstr lives until the end of the full expression, so its pointer holds for the
    // whole call.
    auto b = [](const wchar_t* s) { return Bstr(s); };
    const Row rows[] = {
        {"Add2 new", 2, Args(S(L"{N}"), S(i), S(L"C:\\n.tlb"), yes.Copy()),
         [&](ISOAPCatalog* p, Bstr&) {
             return p->Add2(b(L"{N}").Get(), b(i).Get(), b(L"C:\\n.tlb").Get(), *yes.Get());
         }},
        {"Add2 bad IID", 2, Args(S(L"{N}"), S(L"bad"), S(L"C:\\n.tlb"), yes.Copy()),
         [&](ISOAPCatalog* p, Bstr&) {
             return p->Add2(b(L"{N}").Get(), b(L"bad").Get(), b(L"C:\\n.tlb").Get(), *yes.Get());
         }},
        {"Add unregistered", 1,
         Args(S(L"{N}"), S(i), Variant::FromLong(1), Variant::FromLong(0), yes.Copy()),
         [&](ISOAPCatalog* p, Bstr&) {
             return p->Add(b(L"{N}").Get(), b(i).Get(), 1, 0, *yes.Get());
         }},
        {"Remove", 3, Args(S(c), S(i), yes.Copy()),
         [&](ISOAPCatalog* p, Bstr&) { return p->Remove(b(c).Get(), b(i).Get(), *yes.Get()); }},
        {"GetNamespace none", 4, Args(S(c), S(i), yes.Copy()),
         [&](ISOAPCatalog* p, Bstr& o) {
             return p->GetNamespace(b(c).Get(), b(i).Get(), *yes.Get(), o.Put());
         }},
        {"PutNamespace", 5, Args(S(c), S(i), yes.Copy(), S(L"urn:n")),
         [&](ISOAPCatalog* p, Bstr&) {
             return p->PutNamespace(b(c).Get(), b(i).Get(), *yes.Get(), b(L"urn:n").Get());
         }},
        {"GetEndpointURL", 6, Args(S(c), S(i), yes.Copy()),
         [&](ISOAPCatalog* p, Bstr& o) {
             return p->GetEndpointURL(b(c).Get(), b(i).Get(), *yes.Get(), o.Put());
         }},
        {"PutEndpointURL other direction", 7, Args(S(c), S(i), no.Copy(), S(L"http://x/")),
         [&](ISOAPCatalog* p, Bstr&) {
             return p->PutEndpointURL(b(c).Get(), b(i).Get(), *no.Get(), b(L"http://x/").Get());
         }},
        {"GetTLBFile", 8, Args(S(c)),
         [&](ISOAPCatalog* p, Bstr& o) { return p->GetTLBFile(b(c).Get(), o.Put()); }},
        {"IsRegisteredObject", 9, Args(S(c)),
         [&](ISOAPCatalog* p, Bstr&) { return p->IsRegisteredObject(b(c).Get()); }},
        {"IsRegisteredObject absent", 9, Args(S(L"{N}")),
         [&](ISOAPCatalog* p, Bstr&) { return p->IsRegisteredObject(b(L"{N}").Get()); }},
        {"IsRegisteredInterface other direction", 10, Args(S(c), S(i), no.Copy()),
         [&](ISOAPCatalog* p, Bstr&) {
             return p->IsRegisteredInterface(b(c).Get(), b(i).Get(), *no.Get());
         }},
    };
    auto file = [&] { return CatalogText(); };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WriteCatalog(kState);
        Bstr out;
        const HRESULT hr = row.vtable(cat.Get(), out);
        // The file is read here because the reset that follows wipes out what the vtable call did.
        // Without that reset a second Remove, for example, would start from a file already
        // changed.
        const Outcome direct{hr, out.Str(), CatalogText()};
        WriteCatalog(kState);
        const Outcome dispatched = ByDispatch(cat.Get(), row, file);
        EXPECT_EQ(direct.hr, dispatched.hr);
        EXPECT_EQ(direct.out, dispatched.out);
        EXPECT_EQ(direct.file, dispatched.file);
    }
}

TEST_F(CatalogTest, NamesMapToTheirDispids) {
    auto cat = Open();
    const wchar_t* names[] = {L"Add",
                              L"Add2",
                              L"Remove",
                              L"GetNamespace",
                              L"PutNamespace",
                              L"GetEndpointURL",
                              L"PutEndpointURL",
                              L"GetTLBFile",
                              L"IsRegisteredObject",
                              L"IsRegisteredInterface"};
    for (DISPID expected = 1; expected <= 10; ++expected) {
        // DISPIDs count from 1 and the array from 0, so "Add2" at index 1 must give 2. The rows
        // above pass these same numbers to Invoke.
        LPOLESTR name = const_cast<LPOLESTR>(names[expected - 1]);
        DISPID id = 0;
        EXPECT_EQ(S_OK, cat->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id));
        EXPECT_EQ(expected, id) << WideToAnsi(name);
    }
    LPOLESTR unknown = const_cast<LPOLESTR>(L"Rename");
    DISPID id = 0;
    EXPECT_EQ(DISP_E_UNKNOWNNAME, cat->GetIDsOfNames(IID_NULL, &unknown, 1, 0, &id));
    UINT count = 0;
    EXPECT_EQ(S_OK, cat->GetTypeInfoCount(&count));
    EXPECT_EQ(1u, count);
}
