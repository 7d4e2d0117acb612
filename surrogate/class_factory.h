// The class object handed out for one CLSID, the surrogate's own or a catalogued class's.
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace quenby::surrogate {

// Apart from com::ClassFactory: one per requested CLSID, kept in the module's table, and its
// references count in the module count.
class SurrogateClassFactory : public IClassFactory {
  public:
    explicit SurrogateClassFactory(REFCLSID clsid) : clsid_(clsid) {}
    virtual ~SurrogateClassFactory() = default;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    STDMETHODIMP LockServer(BOOL lock) override;

    REFCLSID Clsid() const { return clsid_; }

  private:
    CLSID clsid_;
};

// Returns a class object for the CLSID in *ppv, taking one of the eight slots for a class
// that has none yet.
HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
// Frees every record; the module is going.
void FreeClassObjectTable();

}  // namespace quenby::surrogate
