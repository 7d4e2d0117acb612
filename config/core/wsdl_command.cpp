#include "wsdl_command.h"

#include "com_objects.h"
#include "com_owners.h"
#include "com_server.h"
#include "console_commands.h"
#include "text_conversion.h"
#include "texts.h"
#include "wsdl_writer.h"

namespace quenby::config {
namespace {

// Appends the error line and hands back the exit code, so a caller can report and leave in one
// statement.
int Failed(HRESULT hr, std::wstring& err) {
    wchar_t num[16];
    swprintf(num, 16, L"0x%08X", static_cast<unsigned>(hr));
    err += L"error " + std::wstring(num) + L": " + SystemMessage(hr) + L"\n";
    return kExitFailed;
}

}  // namespace

int WriteServiceDescription(const std::wstring& clsidArgument, const std::wstring& iidArgument,
                            const std::wstring& url, std::wstring& out, std::wstring& err) {
    if (clsidArgument.empty() || iidArgument.empty() || url.empty()) {
        err += L"error: give --class, --interface and --url\n" + ConsoleUsage();
        return kExitUsage;
    }
    // The entries are written in the dialog's form, and the catalog compares texts exactly.
    GUID clsid, iid;
    HRESULT hr = CLSIDFromString(clsidArgument.c_str(), &clsid);
    if (SUCCEEDED(hr)) hr = IIDFromString(iidArgument.c_str(), &iid);
    if (FAILED(hr)) return Failed(hr, err);
    const std::wstring clsidText = com::GuidText(clsid), iidText = com::GuidText(iid);

    ComPtr<ISOAPCatalog> catalog;
    hr = CreateCatalog(catalog);
    if (FAILED(hr)) return Failed(hr, err);
    Bstr clsidBstr(clsidText), iidBstr(iidText), path;
    Variant served = Variant::FromBool(false);
    hr = catalog->IsRegisteredObject(clsidBstr.Get());
    if (hr == S_OK)
        hr = catalog->IsRegisteredInterface(clsidBstr.Get(), iidBstr.Get(), *served.Get());
    if (hr == S_OK) hr = catalog->GetTLBFile(clsidBstr.Get(), path.Put());
    if (FAILED(hr)) return Failed(hr, err);
    if (hr != S_OK || !path.Length()) {
        err += L"error: the catalog does not serve " + iidText + L" for " + clsidText + L"\n";
        return kExitFailed;
    }

    ComPtr<ITypeLib> typeLib;
    hr = LoadTypeLibEx(path.Get(), REGKIND_NONE, typeLib.Put());
    if (FAILED(hr)) return Failed(hr, err);
    wsdl::ServiceDescription description;
    hr = wsdl::DescribeInterface(typeLib.Get(), clsidText, iidText, description);
    if (FAILED(hr)) return Failed(hr, err);
    if (hr != S_OK) {
        err += L"error: the type library does not describe " + iidText + L"\n";
        return kExitFailed;
    }
    const std::string document =
        wsdl::WsdlDocument(description, wsdl::ServiceLocation(WideToAnsi(url, CP_UTF8), clsidText));
    out += AnsiToWide(document, CP_UTF8);
    return kExitDone;
}

}  // namespace quenby::config
