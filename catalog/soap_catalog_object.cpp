#include "soap_catalog_object.h"

#include "catalog_lock.h"
#include "catalog_lookup.h"
#include "com_owners.h"
#include "errors.h"
#include "parsed_catalogs.h"
#include "system_owners.h"
#include "text_conversion.h"
#include "typelib_path.h"

#include <new>

namespace quenby::catalog {

HRESULT SoapCatalog::Create(IUnknown* outer, REFIID riid, void** ppv) {
    // The registered path is read once for each object, so an object goes on using the file it was
    // made with even if the setting changes later.
    return CreateInstance(outer, riid, ppv,
                          [&] { return new SoapCatalog(outer, ReadCatalogPath()); });
}

SoapCatalog::SoapCatalog(IUnknown* outer, const std::string& path)
    : Aggregatable(outer), file_(path) {}

void* SoapCatalog::FindInterface(REFIID riid) {
    if (riid == IID_IDispatch || riid == __uuidof(ISOAPCatalog))
        return static_cast<ISOAPCatalog*>(this);
    // The two interfaces are separate bases, so each needs its own cast to yield the right vtable
    // pointer. No reference is added here.
    if (riid == __uuidof(IServedEntry)) return static_cast<IServedEntry*>(this);
    return nullptr;
}

template <class F>
HRESULT SoapCatalog::Run(F&& operation) {
    // The same thread may already hold this lock, through Invoke or through one operation calling
    // another, so it has to be re-entrant. With nested operations the outer one writes lastResult_
    // last.
    Lock lock(lock_);
    const HRESULT hr = Guarded(operation);
    lastResult_ = hr;
    return hr;
}

// Loads the type information on first use from the module's own file; REGKIND_NONE keeps that from
// registering anything. The pointer returned is borrowed from typeInfo_, failures are thrown, and
// callers hold lock_ because the member is filled in here.
ITypeInfo* SoapCatalog::TypeInfo() {
    if (!typeInfo_) {
        ComPtr<ITypeLib> lib;
        Check(LoadTypeLibEx(com::ModulePath().c_str(), REGKIND_NONE, lib.Put()));
        Check(lib->GetTypeInfoOfGuid(__uuidof(ISOAPCatalog), typeInfo_.Put()));
    }
    return typeInfo_.Get();
}

STDMETHODIMP SoapCatalog::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
}

STDMETHODIMP SoapCatalog::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    Lock lock(lock_);
    try {
        ITypeInfo* ti = TypeInfo();
        // TypeInfo lends its pointer, so the caller's reference has to be added here.
        ti->AddRef();
        *info = ti;
        return S_OK;
    } catch (const HResultError& e) {
        return e.hr();
    }
}

STDMETHODIMP SoapCatalog::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                                        DISPID* ids) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    Lock lock(lock_);
    try {
        return DispGetIDsOfNames(TypeInfo(), names, count, ids);
    } catch (const HResultError& e) {
        return e.hr();
    }
}

STDMETHODIMP SoapCatalog::Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                                 VARIANT* result, EXCEPINFO* excep, UINT* argErr) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    Lock lock(lock_);
    try {
        ITypeInfo* ti = TypeInfo();
        // Cleared so that an S_FALSE left by an earlier operation is not taken for this call's
        // result. The lock stays held across the dispatch, so no other thread can overwrite the
        // value before it is looked at below.
        lastResult_ = S_OK;
        HRESULT hr = DispInvoke(static_cast<ISOAPCatalog*>(this), ti, id, flags, params, result,
                                excep, argErr);
        // The type library's dispatcher reports every success as S_OK; "not in the catalog"
        // must reach automation callers as it reaches vtable callers.
        if (hr == S_OK && lastResult_ == S_FALSE) hr = S_FALSE;
        return hr;
    } catch (const HResultError& e) {
        return e.hr();
    }
}

STDMETHODIMP SoapCatalog::Add(BSTR bstrCLSID, BSTR bstrIID, LONG iTLBMajVer, LONG iTLBMinVer,
                              VARIANT bIsRemote) {
    return Run([&]() -> HRESULT {
        // Called only for its check: a direction that does not convert fails here, before the type
        // library is looked up.
        DirectionText(bIsRemote);
        const std::string path =
            RegisteredTypeLibPath(WideToAnsi(BstrText(bstrCLSID)), iTLBMajVer, iTLBMinVer);
        Bstr tlbFile = Bstr::FromAnsi(path);
        return static_cast<ISOAPCatalog*>(this)->Add2(bstrCLSID, bstrIID, tlbFile.Get(), bIsRemote);
    });
}

STDMETHODIMP SoapCatalog::Add2(BSTR bstrCLSID, BSTR bstrIID, BSTR bstrTLBFile, VARIANT bIsRemote) {
    return Run([&]() -> HRESULT {
        // The direction and the names come before the machine lock, so a bad argument fails
        // without waiting for other processes.
        const std::wstring direction = DirectionText(bIsRemote);
        const CatalogNames& names = CatalogNames::Load();
        // Held until the lambda returns, so after the save. Loading before taking it could miss
        // another process's change, and the save would then overwrite that change.
        MachineLock machine;
        ComPtr<IXMLDOMDocument> doc = file_.Load();
        ComPtr<IXMLDOMElement> object = FindObject(doc.Get(), names, bstrCLSID);
        const bool newObject = !object;
        if (newObject) {
            // Only a new object's IID is checked: the IID names the object's first entry.
            IID parsed;
            Check(IIDFromString(bstrIID, &parsed));
            object = AddObjectElement(doc.Get(), names, bstrCLSID);
        } else if (FindInterfaceEntry(object.Get(), names, bstrIID, direction)) {
            // The entry is there already, so the call succeeds and the file is not written.
            return S_OK;
        }
        ComPtr<IXMLDOMElement> entry =
            AppendChildElement(doc.Get(), object.Get(), names.interfaceName, nullptr);
        xml::SetAttribute(entry.Get(), names.iid, BstrText(bstrIID));
        xml::SetAttribute(entry.Get(), names.isOutgoing, direction);
        // The type library belongs to the object, not to the entry: adding a second IID to a known
        // CLSID leaves the first file name in place and ignores the one passed in.
        if (newObject) AppendChildElement(doc.Get(), object.Get(), names.tlb, bstrTLBFile);
        file_.Save(doc.Get());
        return S_OK;
    });
}

template <class F>
HRESULT SoapCatalog::ChangeEntry(BSTR clsid, BSTR iid, const VARIANT& direction, HRESULT missing,
                                 F&& change) {
    return Run([&]() -> HRESULT {
        const std::wstring dir = DirectionText(direction);
        const CatalogNames& names = CatalogNames::Load();
        MachineLock machine;
        ComPtr<IXMLDOMDocument> doc = file_.Load();
        ComPtr<IXMLDOMElement> object = FindObject(doc.Get(), names, clsid);
        if (!object) return missing;
        ComPtr<IXMLDOMElement> entry = FindInterfaceEntry(object.Get(), names, iid, dir);
        if (!entry) return missing;
        change(doc.Get(), object.Get(), entry.Get(), names);
        file_.Save(doc.Get());
        return S_OK;
    });
}

STDMETHODIMP SoapCatalog::Remove(BSTR bstrCLSID, BSTR bstrIID, VARIANT bIsRemote) {
    return ChangeEntry(
        bstrCLSID, bstrIID, bIsRemote, S_OK,
        [](IXMLDOMDocument* doc, IXMLDOMElement* object, IXMLDOMElement* entry,
           const CatalogNames& names) { RemoveInterfaceEntry(doc, object, entry, names); });
}

HRESULT SoapCatalog::GetEntryText(BSTR clsid, BSTR iid, const VARIANT& direction, BSTR* out,
                                  bool endpointUrl) {
    // Checked outside Run, so this failure does not reach lastResult_.
    if (!out) return E_POINTER;
    return Run([&]() -> HRESULT {
        *out = nullptr;
        const std::wstring dir = DirectionText(direction);
        const CatalogNames& names = CatalogNames::Load();
        // No machine lock is needed to read: a save moves a complete file into place, so the parse
        // meets either the old or the new one.
        ParsedCatalog parsed(file_.Path());
        // The question is the operation's letter and each argument with its length. CLSID "ab",
        // IID "c" and a true direction give E2:ab1:c4:true, which cannot be confused with "a" and
        // "bc". Answers share one map, so each operation needs a letter of its own.
        CatalogAnswer a =
            parsed.Ask(endpointUrl ? L'E' : L'N', {BstrText(clsid), BstrText(iid), dir}, [&] {
                CatalogAnswer found;
                ComPtr<IXMLDOMElement> object = FindObject(parsed.Document(), names, clsid);
                if (!object) return found;
                ComPtr<IXMLDOMElement> entry = FindInterfaceEntry(object.Get(), names, iid, dir);
                if (!entry) return found;
                // An entry that exists but has no such text leaves the result at S_FALSE, the same
                // as a missing entry.
                found.text =
                    ReadChildText(entry.Get(), endpointUrl ? names.endpointUrl : names.nameSpace);
                if (found.text) found.hr = S_OK;
                return found;
            });
        // The remembered answer keeps its own text; the caller gets a new BSTR and has to free it.
        if (a.hr == S_OK) *out = Bstr(*a.text).Detach();
        return a.hr;
    });
}

HRESULT SoapCatalog::PutEntryText(BSTR clsid, BSTR iid, const VARIANT& direction, BSTR text,
                                  bool endpointUrl) {
    return ChangeEntry(clsid, iid, direction, S_FALSE,
                       [&](IXMLDOMDocument* doc, IXMLDOMElement*, IXMLDOMElement* entry,
                           const CatalogNames& names) {
                           AppendChildElement(
                               doc, entry, endpointUrl ? names.endpointUrl : names.nameSpace, text);
                       });
}

STDMETHODIMP SoapCatalog::GetNamespace(BSTR bstrCLSID, BSTR bstrIID, VARIANT bIsRemote,
                                       BSTR* pbstrMethodNamespace) {
    return GetEntryText(bstrCLSID, bstrIID, bIsRemote, pbstrMethodNamespace, false);
}

STDMETHODIMP SoapCatalog::PutNamespace(BSTR bstrCLSID, BSTR bstrIID, VARIANT bIsRemote,
                                       BSTR bstrMethodNamespace) {
    return PutEntryText(bstrCLSID, bstrIID, bIsRemote, bstrMethodNamespace, false);
}

STDMETHODIMP SoapCatalog::GetEndpointURL(BSTR bstrCLSID, BSTR bstrIID, VARIANT bIsRemote,
                                         BSTR* pbstrEndpointURL) {
    return GetEntryText(bstrCLSID, bstrIID, bIsRemote, pbstrEndpointURL, true);
}

STDMETHODIMP SoapCatalog::PutEndpointURL(BSTR bstrCLSID, BSTR bstrIID, VARIANT bIsRemote,
                                         BSTR bstrEndpointURL) {
    return PutEntryText(bstrCLSID, bstrIID, bIsRemote, bstrEndpointURL, true);
}

STDMETHODIMP SoapCatalog::GetTLBFile(BSTR bstrCLSID, BSTR* pbstrTLBFile) {
    if (!pbstrTLBFile) return E_POINTER;
    return Run([&]() -> HRESULT {
        *pbstrTLBFile = nullptr;
        const CatalogNames& names = CatalogNames::Load();
        ParsedCatalog parsed(file_.Path());
        CatalogAnswer a = parsed.Ask(L'T', {BstrText(bstrCLSID)}, [&] {
            CatalogAnswer found;
            ComPtr<IXMLDOMElement> object = FindObject(parsed.Document(), names, bstrCLSID);
            if (!object) return found;
            // Read from the object itself, which is why neither an IID nor a direction is asked
            // for.
            found.text = ReadChildText(object.Get(), names.tlb);
            if (found.text) found.hr = S_OK;
            return found;
        });
        if (a.hr == S_OK) *pbstrTLBFile = Bstr(*a.text).Detach();
        return a.hr;
    });
}

STDMETHODIMP SoapCatalog::IsRegisteredObject(BSTR bstrCLSID) {
    return Run([&]() -> HRESULT {
        const CatalogNames& names = CatalogNames::Load();
        ParsedCatalog parsed(file_.Path());
        return parsed
            .Ask(L'O', {BstrText(bstrCLSID)},
                 [&] {
                     CatalogAnswer found;
                     if (FindObject(parsed.Document(), names, bstrCLSID)) found.hr = S_OK;
                     return found;
                 })
            .hr;
    });
}

STDMETHODIMP SoapCatalog::IsRegisteredInterface(BSTR bstrCLSID, BSTR bstrIID, VARIANT bIsRemote) {
    return Run([&]() -> HRESULT {
        // Converted before the catalog is opened, so a bad direction is an error here even when
        // the object is not listed.
        const std::wstring direction = DirectionText(bIsRemote);
        const CatalogNames& names = CatalogNames::Load();
        ParsedCatalog parsed(file_.Path());
        return parsed
            .Ask(L'I', {BstrText(bstrCLSID), BstrText(bstrIID), direction},
                 [&] {
                     CatalogAnswer found;
                     ComPtr<IXMLDOMElement> object =
                         FindObject(parsed.Document(), names, bstrCLSID);
                     if (object && FindInterfaceEntry(object.Get(), names, bstrIID, direction))
                         found.hr = S_OK;
                     return found;
                 })
            .hr;
    });
}

// Answers IsRegisteredObject, IsRegisteredInterface and GetTLBFile in one question, so all three
// parts come from the same parsed file. S_FALSE does not say which part was missing.
STDMETHODIMP SoapCatalog::FindServedEntry(BSTR bstrCLSID, BSTR bstrIID, VARIANT bIsRemote,
                                          BSTR* pbstrTLBFile) {
    if (!pbstrTLBFile) return E_POINTER;
    *pbstrTLBFile = nullptr;
    return Run([&]() -> HRESULT {
        std::wstring direction;
        try {
            direction = DirectionText(bIsRemote);
        } catch (const HResultError&) {
            // The three operations fail on the direction only once the object is found.
            const HRESULT hr = IsRegisteredObject(bstrCLSID);
            // For a missing object its S_FALSE is returned; for a known one the second call
            // converts the direction again and returns that failure.
            return hr == S_OK ? IsRegisteredInterface(bstrCLSID, bstrIID, bIsRemote) : hr;
        }
        const CatalogNames& names = CatalogNames::Load();
        ParsedCatalog parsed(file_.Path());
        CatalogAnswer a =
            parsed.Ask(L'S', {BstrText(bstrCLSID), BstrText(bstrIID), direction}, [&] {
                CatalogAnswer found;
                ComPtr<IXMLDOMElement> object = FindObject(parsed.Document(), names, bstrCLSID);
                if (!object || !FindInterfaceEntry(object.Get(), names, bstrIID, direction))
                    return found;
                // The entry only has to exist; the file name comes from its object, and an object
                // without one gives S_FALSE.
                found.text = ReadChildText(object.Get(), names.tlb);
                if (found.text) found.hr = S_OK;
                return found;
            });
        if (a.hr == S_OK) *pbstrTLBFile = Bstr(*a.text).Detach();
        return a.hr;
    });
}

}  // namespace quenby::catalog
