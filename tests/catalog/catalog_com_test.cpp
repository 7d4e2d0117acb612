// The class as a COM object: interfaces, aggregation and the module's unload counts.
#include "catalog_fixture.h"
#include "com_owners.h"
#include "errors.h"

using namespace quenby;
using namespace quenby::test;

namespace {

// The least an aggregating object needs: its own count, and the inner object's identity.
class Outer : public IUnknown {
  public:
    // Answers IUnknown with itself, as COM identity asks of the outer object, and hands every
    // other interface to the inner one. Until inner is set there is nothing to hand on, and the
    // answer is E_NOINTERFACE.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
    // Reaching zero deletes nothing, because the object lives on the test's stack.
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }
    LONG refs = 1;
    // Not counted: the test's own ComPtr keeps the inner object alive.
    IUnknown* inner = nullptr;
};

}  // namespace

TEST_F(CatalogTest, AnswersOnlyItsOwnInterfaces) {
    auto cat = Open();
    struct Case {
        const char* name;
        IID iid;
        HRESULT expected;
    } cases[] = {{"IUnknown", IID_IUnknown, S_OK},
                 {"IDispatch", IID_IDispatch, S_OK},
                 {"ISOAPCatalog", __uuidof(ISOAPCatalog), S_OK},
                 {"IClassFactory", IID_IClassFactory, E_NOINTERFACE},
                 {"IPersist", IID_IPersist, E_NOINTERFACE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts non-null so that a refused query must be seen to clear it.
        void* p = reinterpret_cast<void*>(1);
        EXPECT_EQ(c.expected, cat->QueryInterface(c.iid, &p));
        if (SUCCEEDED(c.expected))
            static_cast<IUnknown*>(p)->Release();
        else
            EXPECT_EQ(nullptr, p);
    }
    // COM identity: asking for IUnknown by way of any interface of one object must give the same
    // pointer.
    ComPtr<IUnknown> a, b;
    ASSERT_EQ(S_OK, cat.As(a));
    ComPtr<IDispatch> disp;
    ASSERT_EQ(S_OK, cat.As(disp));
    ASSERT_EQ(S_OK, disp.As(b));
    EXPECT_EQ(a.Get(), b.Get());
}

TEST_F(CatalogTest, CanBeAggregated) {
    // This test creates the object without Open, so it must set the path itself.
    SetRegistryDefault(HKEY_LOCAL_MACHINE, kCatalogKey, file_);
    Outer outer;
    ComPtr<IUnknown> inner;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SOAPCat, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     inner.PutVoid()));
    outer.inner = inner.Get();
    // Anything but IUnknown cannot be asked for when aggregating.
    ComPtr<ISOAPCatalog> refused;
    EXPECT_EQ(CLASS_E_NOAGGREGATION, CoCreateInstance(CLSID_SOAPCat, &outer, CLSCTX_INPROC_SERVER,
                                                      __uuidof(ISOAPCatalog), refused.PutVoid()));

    ComPtr<ISOAPCatalog> cat;
    // The query goes to the inner object's own IUnknown, but the reference it hands out is counted
    // on outer, from 1 to 2.
    ASSERT_EQ(S_OK, inner.As(cat));
    EXPECT_EQ(2, outer.refs);  // the interface counts on the outer object
    ComPtr<IUnknown> identity;
    // A query on the inner object's interface goes back to outer, which answers with its own
    // address.
    ASSERT_EQ(S_OK, cat->QueryInterface(IID_IUnknown, identity.PutVoid()));
    EXPECT_EQ(static_cast<IUnknown*>(&outer), identity.Get());
    identity.Reset();
    EXPECT_EQ(S_FALSE, cat->IsRegisteredObject(Bstr(L"{X}").Get()));
    cat.Reset();
    EXPECT_EQ(1, outer.refs);
    outer.inner = nullptr;
}

TEST_F(CatalogTest, ModuleCanUnloadOnlyWhenNothingIsHeld) {
    SetRegistryDefault(HKEY_LOCAL_MACHINE, kCatalogKey, file_);
    // Calling the exports directly, not through CoCreateInstance, keeps references that COM itself
    // might hold out of the counts.
    HMODULE module = LoadLibraryW(BinPath(L"Tallbook.dll").c_str());
    ASSERT_NE(nullptr, module);
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    using CanUnload = HRESULT(STDAPICALLTYPE*)();
    auto getClassObject = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    auto canUnload = reinterpret_cast<CanUnload>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
    ASSERT_TRUE(getClassObject && canUnload);

    ComPtr<IClassFactory> factory;
    // IID_IUnknown stands here for a class the module does not serve.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
              getClassObject(IID_IUnknown, IID_IClassFactory, factory.PutVoid()));
    ASSERT_EQ(S_OK, getClassObject(CLSID_SOAPCat, IID_IClassFactory, factory.PutVoid()));
    // The held factory alone does not keep the module loaded; live objects and server locks do, as
    // the next steps show.
    EXPECT_EQ(S_OK, canUnload());
    {
        ComPtr<ISOAPCatalog> cat;
        ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, __uuidof(ISOAPCatalog), cat.PutVoid()));
        EXPECT_EQ(S_FALSE, canUnload());
    }
    EXPECT_EQ(S_OK, canUnload());
    factory->LockServer(TRUE);
    EXPECT_EQ(S_FALSE, canUnload());
    factory->LockServer(FALSE);
    EXPECT_EQ(S_OK, canUnload());
    // A failed creation leaves no object behind.
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, kCatalogKey);
    ComPtr<ISOAPCatalog> none;
    // Creation reads the path key, so with the key deleted it fails with the registry's own error.
    EXPECT_EQ(HResultFromWin32(ERROR_FILE_NOT_FOUND),
              factory->CreateInstance(nullptr, __uuidof(ISOAPCatalog), none.PutVoid()));
    EXPECT_EQ(S_OK, canUnload());
    // The factory's code lies in the module, so it must be released before the library is freed.
    factory.Reset();
    FreeLibrary(module);
}
