#include "interface_walk.h"

#include "com_owners.h"
#include "system_owners.h"
#include "type_library_loading.h"
#include "type_library_lookup.h"

#include <encode_vtable.h>

namespace quenby::config {
namespace {
const DWORD kAnyContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;
}

unsigned short CountInterfaces() {
    RegKey root;
    if (root.Open(HKEY_CLASSES_ROOT, L"Interface") != ERROR_SUCCESS) return 0;
    unsigned short count = 0;
    for (DWORD index = 0;; ++index) {
        wchar_t name[64];
        DWORD len = 64;
        LONG r = RegEnumKeyExW(root.Get(), index, name, &len, nullptr, nullptr, nullptr, nullptr);
        // A key name too long for the buffer is passed over; the index still advances, so the walk
        // goes on.
        if (r == ERROR_MORE_DATA) continue;
        if (r != ERROR_SUCCESS) break;
        ++count;
    }
    return count;
}

HRESULT CreateClassInstance(CObjectData& data) {
    data.ReleaseObjects();
    ComPtr<IUnknown> classObject;
    HRESULT hr =
        CoGetClassObject(data.guid, kAnyContext, nullptr, IID_IUnknown, classObject.PutVoid());
    if (SUCCEEDED(hr)) hr = classObject.As(data.classFactory);
    classObject.Reset();
    if (SUCCEEDED(hr))
        hr = data.classFactory->CreateInstance(nullptr, IID_IUnknown, data.instance.PutVoid());
    data.classFactory.Reset();
    // Clears the item after a failure at any of the steps, so callers never find it half filled.
    if (FAILED(hr)) data.ReleaseObjects();
    return hr;
}

bool IsEncodable(IEncodeTLB* encoder, const std::wstring& typeLibraryPath,
                 const std::wstring& clsidText, const std::wstring& iidText) {
    ComPtr<ITypeLib> typeLib;
    if (FAILED(LoadTypeLibraryRegisteringAbsent(typeLibraryPath.c_str(), typeLib.Put())))
        return false;
    Bstr clsid(clsidText), iid(iidText);
    if (encoder->IsEncodableInterface(typeLib.Get(), clsid.Get(), iid.Get()) == S_OK) return true;
    // One method the bridge carries is enough: the others are left out and refused.
    ComPtr<IEncodeVtable> vtable;
    if (SUCCEEDED(encoder->QueryInterface(IID_IEncodeVtable, vtable.PutVoid())) && vtable &&
        vtable->IsCarriedInterface(typeLib.Get(), iid.Get()) == S_OK)
        return true;
    // A dispinterface without a vtable of its own is served through IDispatch::Invoke.
    ComPtr<IEncodeDispatch> dispatch;
    return SUCCEEDED(encoder->QueryInterface(IID_IEncodeDispatch, dispatch.PutVoid())) &&
           dispatch && dispatch->IsCarriedDispinterface(typeLib.Get(), iid.Get()) == S_OK;
}

std::vector<InterfaceEntry> WalkInterfaces(IUnknown* instance, IEncodeTLB* encoder,
                                           const std::wstring& clsidText,
                                           const InterfaceProgress& progress) {
    std::vector<InterfaceEntry> found;
    RegKey root;
    if (!instance || root.Open(HKEY_CLASSES_ROOT, L"Interface") != ERROR_SUCCESS) return found;
    for (DWORD index = 0;; ++index) {
        wchar_t keyName[64];
        DWORD len = 64;
        LONG r =
            RegEnumKeyExW(root.Get(), index, keyName, &len, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_MORE_DATA) continue;
        if (r != ERROR_SUCCESS) break;

        InterfaceEntry entry;
        RegKey key;
        if (key.Open(root.Get(), keyName) != ERROR_SUCCESS ||
            key.GetString(L"", entry.name) != ERROR_SUCCESS || entry.name.size() >= 256)
            continue;
        // Entries skipped above do not reach the callback, so it may run fewer times than
        // CountInterfaces counted.
        if (progress) progress(entry.name);
        if (FAILED(IIDFromString(keyName, &entry.iid))) continue;
        ComPtr<IUnknown> answer;
        if (FAILED(instance->QueryInterface(entry.iid, answer.PutVoid()))) continue;
        // Only the answer matters, so the reference is given back before the slower type library
        // check.
        answer.Reset();

        entry.iidText = keyName;
        entry.typeLibraryPath = InterfaceTypeLibraryPath(keyName);
        // Without a type library path the encoder is not asked; the interface is still returned,
        // marked not encodable.
        entry.encodable = entry.typeLibraryPath &&
                          IsEncodable(encoder, *entry.typeLibraryPath, clsidText, keyName);
        found.push_back(std::move(entry));
    }
    return found;
}

}  // namespace quenby::config
