#include "console_commands.h"

#include "catalog_actions.h"
#include "catalog_keys.h"
#include "class_redirection.h"
#include "com_objects.h"
#include "com_owners.h"
#include "console_options.h"
#include "credentials_command.h"
#include "errors.h"
#include "interface_walk.h"
#include "resource_ids.h"
#include "system_owners.h"
#include "text_conversion.h"
#include "texts.h"
#include "type_library_lookup.h"
#include "wsdl_command.h"

namespace quenby::config {
namespace {

// What the dialog shows in message boxes, as lines.
class ConsolePrompt : public Prompt {
  public:
    ConsolePrompt(std::wstring& out, std::wstring& err) : out_(out), err_(err) {}
    void SystemError(HRESULT code, UINT operationId) override {
        err_ += L"error " + CodeText(code) + L": " + ErrorText(code, operationId) + L"\n";
    }
    void Error(UINT textId) override { err_ += L"error: " + LoadText(textId) + L"\n"; }
    // Nobody to ask: the entry gets the bare prefix, as when the user answers No.
    bool WantsNamespace() override {
        // Goes to out rather than err, because the missing namespace does not by itself fail the
        // command.
        out_ += L"note: no namespace given; the namespace string is \"" +
                LoadText(IDS_NAMESPACE_PREFIX) + L"\"\n";
        return false;
    }
    void Information(UINT textId) override { out_ += LoadText(textId) + L"\n"; }
    // There is no dialog control to move to here, so the request is dropped.
    void Focus(int) override {}

  private:
    // Both strings belong to the caller of RunConsoleCommand and must outlive this object.
    std::wstring& out_;
    std::wstring& err_;
};

// One line of the listing: direction, CLSID, IID, and what the direction adds.
std::wstring ListLine(ISOAPCatalog* catalog, const catalog::CatalogKey& k) {
    // The comparison is exact: "true" is remote and "false" is served, while an absent value or
    // another spelling such as "TRUE" is neither.
    const bool remote = k.direction == std::wstring(L"true");
    const bool served = k.direction == std::wstring(L"false");
    const std::wstring iidText = k.iid.value_or(L"-");
    std::wstring line = std::wstring(remote   ? L"remote"
                                     : served ? L"served"
                                              : L"neither") +
                        L"\t" + k.clsid + L"\t" + iidText;
    // Neither direction: no catalog lookup finds the entry; show what makes it so.
    if (!remote && !served)
        line += k.direction ? L"\tisOutgoing=\"" + *k.direction + L"\"" : L"\tno isOutgoing";
    // A lookup that yields no text shows as "-", so a remote line with an IID keeps five
    // tab-separated columns.
    if (remote && k.iid) {
        Bstr clsid(k.clsid), iid(*k.iid), url, ns;
        Variant direction = Variant::FromBool(true);
        catalog->GetEndpointURL(clsid.Get(), iid.Get(), *direction.Get(), url.Put());
        catalog->GetNamespace(clsid.Get(), iid.Get(), *direction.Get(), ns.Put());
        line += L"\t" + (url.Length() ? url.Str() : L"-") + L"\t" + (ns.Length() ? ns.Str() : L"-");
    }
    return line;
}

class Console {
  public:
    Console(std::wstring& out, std::wstring& err, const PasswordSource& readPassword)
        : out_(out), err_(err), prompt_(out, err), readPassword_(readPassword) {}

    int Run(const std::vector<std::wstring>& args);

  private:
    // Appends the problem and then the whole usage text, and returns the exit code so that a check
    // can end its handler in one statement.
    int Usage(const std::wstring& problem) {
        err_ += L"error: " + problem + L"\n" + ConsoleUsage();
        return kExitUsage;
    }
    int Failed(HRESULT hr, UINT operationId) {
        prompt_.SystemError(hr, operationId);
        return kExitFailed;
    }
    int List();
    int Change(const Options& o);
    int Redirection(const Options& o);
    int ServiceDescription(const Options& o);

    // The steps of Change: the entry the options name, whether the dialog would offer it,
    // and add's refusal of an interface already catalogued.
    int ReadTarget(const Options& o, ActionFields& fields, ActionTarget& target);
    int CheckOffered(ActionTarget& target, UINT operation);
    int RefuseCatalogued(ISOAPCatalog* catalog, const ActionTarget& target);

    std::wstring& out_;
    std::wstring& err_;
    ConsolePrompt prompt_;
    const PasswordSource& readPassword_;
};

int Console::Run(const std::vector<std::wstring>& args) {
    Options o;
    std::wstring problem;
    if (!ParseOptions(args, o, problem)) return Usage(problem);
    if (o.command == L"help" || o.command == L"--help") {
        out_ += ConsoleUsage();
        return kExitDone;
    }
    if (o.command == L"list") return List();
    if (o.command == L"add" || o.command == L"update" || o.command == L"remove") return Change(o);
    if (o.command == L"redirect" || o.command == L"restore") return Redirection(o);
    if (o.command == L"wsdl") return ServiceDescription(o);
    if (o.command == L"set-credentials" || o.command == L"remove-credentials") {
        const std::wstring url = OptionValue(o, L"--url");
        if (url.empty()) return Usage(L"give --url");
        return o.command == L"remove-credentials"
                   ? RemoveCredentials(url, out_, err_)
                   : SetCredentials(url, OptionValue(o, L"--user"), readPassword_, out_, err_);
    }
    return Usage(L"unknown command " + o.command);
}

int Console::List() {
    ComPtr<ISOAPCatalog> catalog;
    HRESULT hr = CreateCatalog(catalog);
    if (FAILED(hr)) return Failed(hr, IDS_OP_CATALOG);
    std::vector<catalog::CatalogKey> keys;
    hr = ReadCatalogKeys(keys);
    if (FAILED(hr)) return Failed(hr, IDS_OP_READ_CATALOG);
    for (const catalog::CatalogKey& k : keys) out_ += ListLine(catalog.Get(), k) + L"\n";
    return ListCredentials(out_, err_);
}

// kExitDone when the options name one entry; the usage error otherwise.
int Console::ReadTarget(const Options& o, ActionFields& fields, ActionTarget& target) {
    // Equal flags mean that both or neither were given; exactly one is required because it decides
    // the entry's direction.
    if (o.remote == o.served) return Usage(L"give one of --remote and --served");
    fields.usage = o.remote ? kUseRemote : kServeRemotely;
    // A served entry may carry kDelegation too; Change tests the mechanism only together with
    // kUseRemote.
    fields.creationMechanism = o.delegation ? kDelegation : kInterception;
    fields.urlText = OptionValue(o, L"--url");
    fields.namespaceInput = OptionValue(o, L"--namespace");
    // OptionValue gives empty text for an option that was not given, so this check names what is
    // missing before any GUID is parsed.
    if (OptionValue(o, L"--class").empty() || OptionValue(o, L"--interface").empty())
        return Usage(L"give --class and --interface");
    std::wstring problem;
    // Each GUID is stored in its normalised form, which the later registry paths and catalog calls
    // then share. The first one that does not parse sets the problem and stops the check.
    if (!GuidArgument(o, L"--class", target.clsid, problem) ||
        !GuidArgument(o, L"--interface", target.iid, problem))
        return Usage(problem);
    return kExitDone;
}

// The dialog offers only encodable interfaces of registered classes; kExitDone with the
// interface's type library path in the target when it would offer this one.
int Console::CheckOffered(ActionTarget& target, UINT operation) {
    RegKey cls;
    if (cls.Open(HKEY_CLASSES_ROOT, (L"CLSID\\" + target.clsid).c_str()) != ERROR_SUCCESS)
        return Failed(REGDB_E_CLASSNOTREG, operation);
    // The key was opened only to learn that the class is registered; nothing is read from it.
    cls.Close();
    const auto path = InterfaceTypeLibraryPath(target.iid);
    // The target keeps an ANSI copy of the path, while IsEncodable below works with the wide
    // original.
    if (path) target.typeLibraryPath = WideToAnsi(*path);
    // The encoder is created before a missing path is refused, so when both are wrong the error
    // reported is the encoder's, under IDS_OP_ENCODER.
    ComPtr<IEncodeTLB> encoder;
    HRESULT hr = CreateEncoder(encoder);
    if (FAILED(hr)) return Failed(hr, IDS_OP_ENCODER);
    // Without a registered type library the browser shows the interface as not encodable.
    if (!path || !IsEncodable(encoder.Get(), *path, target.clsid, target.iid))
        return Failed(E_NOINTERFACE, operation);
    return kExitDone;
}

// The dialog shows Update, not Add, for an interface already catalogued.
int Console::RefuseCatalogued(ISOAPCatalog* catalog, const ActionTarget& target) {
    Bstr clsid(target.clsid), iid(target.iid);
    Variant served = Variant::FromBool(false), remote = Variant::FromBool(true);
    // Both directions are asked, so an interface catalogued as served is refused for add --remote
    // as well. Only S_OK counts as registered.
    if (catalog->IsRegisteredInterface(clsid.Get(), iid.Get(), *served.Get()) == S_OK ||
        catalog->IsRegisteredInterface(clsid.Get(), iid.Get(), *remote.Get()) == S_OK) {
        err_ += L"error: " + LoadText(IDS_IN_CATALOG) + L"; use update\n";
        return kExitFailed;
    }
    return kExitDone;
}

// Add, update and remove share the argument check and the catalog object, then part. Remove goes
// straight to RemoveEntry, so a class that is no longer registered does not stop it here. Add and
// update must first pass CheckOffered and, for remote interception, find a surrogate path; add
// alone also refuses an interface that is already catalogued.
int Console::Change(const Options& o) {
    ActionFields fields;
    ActionTarget target;
    int exit = ReadTarget(o, fields, target);
    if (exit != kExitDone) return exit;
    // Run passes only three commands to this method, so what is neither add nor update is remove.
    const UINT operation = o.command == L"add"      ? IDS_OP_ADD
                           : o.command == L"update" ? IDS_OP_UPDATE
                                                    : IDS_OP_REMOVE;

    ComPtr<ISOAPCatalog> catalog;
    HRESULT hr = CreateCatalog(catalog);
    if (FAILED(hr)) return Failed(hr, IDS_OP_CATALOG);

    if (o.command == L"remove")
        return RemoveEntry(catalog.Get(), target, fields, prompt_) ? kExitDone : kExitFailed;

    exit = CheckOffered(target, operation);
    if (exit != kExitDone) return exit;

    std::wstring surrogatePath;
    // The surrogate path is read only for remote use with interception. With --served or
    // --delegation the read is skipped and an empty path is passed on.
    if (fields.usage == kUseRemote && fields.creationMechanism == kInterception &&
        !ReadSurrogatePath(surrogatePath))
        return Failed(REGDB_E_CLASSNOTREG, IDS_OP_REDIRECT);

    if (o.command == L"add") {
        exit = RefuseCatalogued(catalog.Get(), target);
        if (exit != kExitDone) return exit;
        return AddEntry(catalog.Get(), target, fields, surrogatePath, prompt_) ? kExitDone
                                                                               : kExitFailed;
    }
    return UpdateEntry(catalog.Get(), target, fields, surrogatePath, prompt_) ? kExitDone
                                                                              : kExitFailed;
}

int Console::Redirection(const Options& o) {
    if (OptionValue(o, L"--class").empty()) return Usage(L"give --class");
    std::wstring clsid, problem;
    if (!GuidArgument(o, L"--class", clsid, problem)) return Usage(problem);
    // The dialog redirects only a class it catalogues for remote use: any other would then
    // be created through the surrogate with no entry to send its calls to.
    if (o.command == L"redirect") {
        std::vector<catalog::CatalogKey> keys;
        HRESULT hr = ReadCatalogKeys(keys);
        if (FAILED(hr)) return Failed(hr, IDS_OP_READ_CATALOG);
        bool remote = false;
        for (const catalog::CatalogKey& k : keys)
            remote = remote || (k.direction == std::wstring(L"true") && k.iid && k.clsid == clsid);
        if (!remote) {
            err_ += L"error: " + clsid +
                    L" has no entry for remote use in the SOAP catalog, so nothing would "
                    L"serve its calls; add one with --remote, which redirects the class\n";
            return kExitFailed;
        }
    }
    // Delegation needs no redirection: clients create the surrogate themselves, so the
    // class gets its own registration back.
    const bool redirect = o.command == L"redirect" && !o.delegation;
    bool ok;
    if (!redirect) {
        ok = RestoreClass(clsid);
    } else {
        std::wstring surrogatePath;
        if (!ReadSurrogatePath(surrogatePath)) return Failed(REGDB_E_CLASSNOTREG, IDS_OP_REDIRECT);
        ok = RestoreClass(clsid) && RedirectClass(clsid, kInterception, surrogatePath);
    }
    if (!ok) return Failed(kCannotWrite, redirect ? IDS_OP_REDIRECT : IDS_OP_RESTORE);
    if (redirect)
        out_ += L"Class registration redirected: " + clsid + L"\n";
    else if (o.command == L"redirect")
        out_ += L"Class registration restored (delegation needs no redirection): " + clsid + L"\n";
    else
        out_ += L"Class registration restored: " + clsid + L"\n";
    return kExitDone;
}

// Checks and normalises the arguments, then leaves the output to WriteServiceDescription, whose
// result becomes the exit code. The URL is only required not to be empty.
int Console::ServiceDescription(const Options& o) {
    if (OptionValue(o, L"--class").empty() || OptionValue(o, L"--interface").empty() ||
        OptionValue(o, L"--url").empty())
        return Usage(L"give --class, --interface and --url");
    std::wstring clsid, iid, problem;
    if (!GuidArgument(o, L"--class", clsid, problem) ||
        !GuidArgument(o, L"--interface", iid, problem))
        return Usage(problem);
    return WriteServiceDescription(clsid, iid, OptionValue(o, L"--url"), out_, err_);
}

}  // namespace

std::wstring ConsoleUsage() {
    return L"usage:\n"
           L"  SteerageCmd list\n"
           L"  SteerageCmd add    --class {CLSID} --interface {IID} --remote --url URL\n"
           L"                     [--namespace TEXT] [--delegation]\n"
           L"  SteerageCmd add    --class {CLSID} --interface {IID} --served\n"
           L"  SteerageCmd update (the same options as add)\n"
           L"  SteerageCmd remove --class {CLSID} --interface {IID} --remote|--served\n"
           L"  SteerageCmd redirect --class {CLSID} [--delegation]\n"
           L"  SteerageCmd restore  --class {CLSID}\n"
           L"  SteerageCmd wsdl     --class {CLSID} --interface {IID} --url URL\n"
           L"  SteerageCmd set-credentials    --url https://HOST[:PORT] --user NAME\n"
           L"                     (the password is the first line of standard input)\n"
           L"  SteerageCmd remove-credentials --url https://HOST[:PORT]\n";
}

int RunConsoleCommand(const std::vector<std::wstring>& args, std::wstring& out, std::wstring& err) {
    return RunConsoleCommand(args, out, err, [](std::string&) { return false; });
}

int RunConsoleCommand(const std::vector<std::wstring>& args, std::wstring& out, std::wstring& err,
                      const PasswordSource& readPassword) {
    try {
        Console console(out, err, readPassword);
        return console.Run(args);
    } catch (const HResultError& e) {
        ConsolePrompt(out, err).SystemError(e.hr(), IDS_OP_COMMAND);
    } catch (...) {
        ConsolePrompt(out, err).SystemError(E_UNEXPECTED, IDS_OP_COMMAND);
    }
    return kExitFailed;
}

}  // namespace quenby::config
