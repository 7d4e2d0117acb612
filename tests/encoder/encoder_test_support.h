// What the encoder's tests share: fixture type libraries, streams, and a reader that splits
// an EncodedMethod into its records while checking its framing.
#pragma once

#include "com_owners.h"

#include <string>
#include <vector>

namespace quenby::test::enc {

constexpr wchar_t kAnyClsid[] = L"{5C7A0E01-4D2B-4C1A-9E11-0000000000C0}";
constexpr wchar_t kIFoo[] = L"{5C7A0E01-4D2B-4C1A-9E11-000000000002}";
constexpr wchar_t kIDualThing[] = L"{5C7A0E01-4D2B-4C1A-9E11-000000000012}";
constexpr wchar_t kIShapes[] = L"{5C7A0E01-4D2B-4C1A-9E11-000000000022}";
constexpr wchar_t kIUnsupported[] = L"{5C7A0E01-4D2B-4C1A-9E11-000000000032}";
constexpr wchar_t kIVariantArg[] = L"{5C7A0E01-4D2B-4C1A-9E11-000000000033}";
constexpr wchar_t kIVariantPtrArg[] = L"{5C7A0E01-4D2B-4C1A-9E11-000000000034}";
constexpr wchar_t kIFirstBad[] = L"{5C7A0E01-4D2B-4C1A-9E11-000000000035}";
constexpr wchar_t kILastBad[] = L"{5C7A0E01-4D2B-4C1A-9E11-000000000036}";
constexpr wchar_t kIBadReturn[] = L"{5C7A0E01-4D2B-4C1A-9E11-000000000037}";
constexpr wchar_t kIEmpty[] = L"{5C7A0E01-4D2B-4C1A-9E11-000000000038}";
constexpr wchar_t kILongNames[] = L"{5C7A0E01-4D2B-4C1A-9E11-000000000042}";
constexpr wchar_t kAbsent[] = L"{5C7A0E01-4D2B-4C1A-9E11-0000000000FF}";

// The IFoo example's description of Add, byte for byte.
std::string IFooAddBytes();

GUID Guid(const wchar_t* text);
// A fixture type library from the build's bin folder.
ComPtr<ITypeLib> LoadFixture(const wchar_t* file);
ComPtr<IStream> NewStream();
// Everything the stream holds, whatever its position; the position is kept.
std::string StreamBytes(IStream* stream);
ULONGLONG StreamPosition(IStream* stream);
std::string Hex(const std::string& bytes);

struct Parameter {
    int direction = -1;  // the direction code, or -1 when the entry has none
    std::string type;    // the type-code bytes
    std::string name;
};

struct Description {
    std::string error;  // empty when the framing is sound
    std::uint32_t parameterListOffset = 0;
    std::string interfaceName;
    bool hasMethod = false;
    int methodNumber = -1;
    int parameterCount = -1;
    std::string returnType;
    std::string methodName;
    std::vector<Parameter> parameters;
};

Description Parse(const std::string& bytes);

// A memory stream that refuses every write after a given number of bytes.
class RefusingStream : public IStream {
  public:
    explicit RefusingStream(ULONG allowed) : allowed_(allowed), inner_(NewStream()) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IStream || riid == IID_ISequentialStream) {
            *ppv = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
    STDMETHODIMP_(ULONG) Release() override { return InterlockedDecrement(&refs_); }
    STDMETHODIMP Read(void* p, ULONG n, ULONG* got) override { return inner_->Read(p, n, got); }
    STDMETHODIMP Write(const void* p, ULONG n, ULONG* put) override {
        if (n > allowed_) return STG_E_MEDIUMFULL;
        allowed_ -= n;
        return inner_->Write(p, n, put);
    }
    STDMETHODIMP Seek(LARGE_INTEGER m, DWORD o, ULARGE_INTEGER* pos) override {
        return inner_->Seek(m, o, pos);
    }
    STDMETHODIMP SetSize(ULARGE_INTEGER s) override { return inner_->SetSize(s); }
    STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Commit(DWORD) override { return S_OK; }
    STDMETHODIMP Revert() override { return E_NOTIMPL; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Stat(STATSTG* st, DWORD f) override { return inner_->Stat(st, f); }
    STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }
    LONG refs_ = 1;

  private:
    ULONG allowed_;
    ComPtr<IStream> inner_;
};

}  // namespace quenby::test::enc
