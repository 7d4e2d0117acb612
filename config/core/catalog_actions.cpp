#include "catalog_actions.h"

#include "class_redirection.h"
#include "com_owners.h"
#include "http_request.h"
#include "namespace_text.h"
#include "resource_ids.h"
#include "text_conversion.h"

namespace quenby::config {
namespace {

// The catalog's bIsRemote argument: true for kUseRemote, false for any other usage.
Variant Direction(const ActionFields& fields) {
    return Variant::FromBool(fields.usage == kUseRemote);
}

// The rollback of PutEntry. Its result is dropped because the error that led here has already been
// shown.
void RemoveAgain(ISOAPCatalog* catalog, const Bstr& clsid, const Bstr& iid, Variant& remote) {
    catalog->Remove(clsid.Get(), iid.Get(), *remote.Get());
}

// S_OK when the catalog holds the entry in the chosen direction, S_FALSE when not.
HRESULT Catalogued(ISOAPCatalog* catalog, const ActionTarget& target, const ActionFields& fields) {
    Bstr clsid(target.clsid), iid(target.iid);
    Variant remote = Direction(fields);
    return catalog->IsRegisteredInterface(clsid.Get(), iid.Get(), *remote.Get());
}

// The part of an add that an update repeats after it removed the old entry.
bool PutEntry(ISOAPCatalog* catalog, const ActionTarget& target, const ActionFields& fields,
              const std::wstring& surrogatePath, Prompt& prompt, UINT operation, UINT successText) {
    // Add2 takes the library's file name, so a target without one cannot be catalogued.
    if (!target.typeLibraryPath) {
        prompt.SystemError(STG_E_INVALIDHANDLE, operation);
        return false;
    }
    Bstr clsid(target.clsid), iid(target.iid), tlb(AnsiToWide(*target.typeLibraryPath));
    Variant remote = Direction(fields);
    HRESULT hr = catalog->Add2(clsid.Get(), iid.Get(), tlb.Get(), *remote.Get());
    if (FAILED(hr)) {
        prompt.SystemError(hr, operation);
        return false;
    }
    // A served entry is finished after Add2; the URL, the namespace and the redirection belong to
    // remote use alone.
    if (fields.usage == kUseRemote) {
        Bstr url(fields.urlText), ns(NamespaceString(fields.namespaceInput));
        // Both texts go onto the entry that Add2 has just made, so they have to follow it. If
        // either fails, the entry is removed before any registry key of the class has been
        // touched.
        hr = catalog->PutEndpointURL(clsid.Get(), iid.Get(), *remote.Get(), url.Get());
        if (SUCCEEDED(hr))
            hr = catalog->PutNamespace(clsid.Get(), iid.Get(), *remote.Get(), ns.Get());
        if (FAILED(hr)) {
            prompt.SystemError(hr, operation);
            RemoveAgain(catalog, clsid, iid, remote);
            return false;
        }
        // Restoring first keeps the class's own server in the saved subkeys; a redirect on
        // top of a restore that failed would save the surrogate's path instead.
        if (!RestoreClass(target.clsid) ||
            !RedirectClass(target.clsid, fields.creationMechanism, surrogatePath)) {
            // The redirect may have changed one of the class's server subkeys and failed on the
            // other, so the class is restored once more before the entry goes.
            prompt.SystemError(kCannotWrite, IDS_OP_REDIRECT);
            RestoreClass(target.clsid);
            RemoveAgain(catalog, clsid, iid, remote);
            return false;
        }
    }
    prompt.Information(successText);
    return true;
}

}  // namespace

// The order of the tests decides which code is shown: the item comes before its parent, and for
// both a missing selection (STG_E_INVALIDHANDLE) comes before a selection without data
// (MEM_E_INVALID_LINK). An interface that cannot be encoded gives E_NOINTERFACE whatever its
// parent is.
HRESULT CheckSelectedInterface(bool hasItem, const CObjectData* item, bool hasParent,
                               const CObjectData* parent) {
    if (!hasItem) return STG_E_INVALIDHANDLE;
    if (!item) return MEM_E_INVALID_LINK;
    if (item->kind != CObjectData::kInterface || !item->encodable) return E_NOINTERFACE;
    if (!hasParent) return STG_E_INVALIDHANDLE;
    if (!parent) return MEM_E_INVALID_LINK;
    return S_OK;
}

bool CheckInput(const ActionFields& fields, Prompt& prompt) {
    if (fields.usage != kUseRemote) return true;
    if (fields.urlText.empty()) {
        prompt.Error(IDS_URL_REQUIRED);
        prompt.Focus(IDC_URL);
        return false;
    }
    // A URL without a scheme is taken as http; one with a scheme no call can use is not kept.
    xml::Url parsed;
    if (xml::ParseUrl(WideToAnsi(fields.urlText, CP_UTF8), parsed) == xml::kUnknownScheme) {
        prompt.Error(IDS_URL_SCHEME);
        prompt.Focus(IDC_URL);
        return false;
    }
    if (fields.namespaceInput.empty() && prompt.WantsNamespace()) {
        prompt.Focus(IDC_NAMESPACE);
        return false;
    }
    return true;
}

bool AddEntry(ISOAPCatalog* catalog, const ActionTarget& target, const ActionFields& fields,
              const std::wstring& surrogatePath, Prompt& prompt) {
    if (!CheckInput(fields, prompt)) return false;
    // A second add would leave a second URL beside the first, which is the one read.
    const HRESULT hr = Catalogued(catalog, target, fields);
    if (FAILED(hr)) {
        prompt.SystemError(hr, IDS_OP_ADD);
        return false;
    }
    // S_FALSE, the answer for an absent entry, is a success code too, so presence has to be tested
    // as S_OK and not with SUCCEEDED.
    if (hr == S_OK) {
        prompt.Error(IDS_ALREADY_IN_CATALOG);
        return false;
    }
    return PutEntry(catalog, target, fields, surrogatePath, prompt, IDS_OP_ADD, IDS_ADDED);
}

bool UpdateEntry(ISOAPCatalog* catalog, const ActionTarget& target, const ActionFields& fields,
                 const std::wstring& surrogatePath, Prompt& prompt) {
    if (!CheckInput(fields, prompt)) return false;
    HRESULT hr = Catalogued(catalog, target, fields);
    if (FAILED(hr)) {
        prompt.SystemError(hr, IDS_OP_UPDATE);
        return false;
    }
    // Without an entry to replace, the update adds one, and says so.
    const UINT success = hr == S_OK ? IDS_UPDATED : IDS_ADDED;
    Bstr clsid(target.clsid), iid(target.iid);
    Variant remote = Direction(fields);
    // Called even when the lookup answered S_FALSE; only a failure code stops the update here.
    hr = catalog->Remove(clsid.Get(), iid.Get(), *remote.Get());
    if (FAILED(hr)) {
        prompt.SystemError(hr, IDS_OP_UPDATE);
        return false;
    }
    return PutEntry(catalog, target, fields, surrogatePath, prompt, IDS_OP_UPDATE, success);
}

bool RemoveEntry(ISOAPCatalog* catalog, const ActionTarget& target, const ActionFields& fields,
                 Prompt& prompt) {
    HRESULT hr = Catalogued(catalog, target, fields);
    if (FAILED(hr)) {
        prompt.SystemError(hr, IDS_OP_REMOVE);
        return false;
    }
    if (hr != S_OK) {
        prompt.Error(IDS_NOTHING_TO_REMOVE);
        return false;
    }
    Bstr clsid(target.clsid), iid(target.iid);
    Variant remote = Direction(fields);
    // The catalog goes first: if this removal fails, the class is still redirected, as the
    // remaining remote entry needs.
    hr = catalog->Remove(clsid.Get(), iid.Get(), *remote.Get());
    if (FAILED(hr)) {
        prompt.SystemError(hr, IDS_OP_REMOVE);
        return false;
    }
    // Only remote use redirects the class; a served entry leaves its registration alone.
    if (fields.usage == kUseRemote && !RestoreClass(target.clsid)) {
        prompt.SystemError(kCannotWrite, IDS_OP_RESTORE);
        return false;
    }
    prompt.Information(IDS_REMOVED);
    return true;
}

}  // namespace quenby::config
