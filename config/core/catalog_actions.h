// Add, Update and Remove of a catalog entry, with the class redirection they imply. The
// dialog and the console front end share these; they differ only in how they talk to the
// user, which the Prompt does.
#pragma once

#include "identities.h"
#include "object_data.h"

#include <soap_catalog.h>

#include <optional>
#include <string>

namespace quenby::config {

// 0x800703F5: what a failed redirection is reported as.
const HRESULT kCannotWrite = HRESULT_FROM_WIN32(ERROR_CANTWRITE);

class Prompt {
  public:
    virtual ~Prompt() = default;
    // A failed step as an error: the code and the operation it ended (IDS_OP_...), which
    // ErrorText turns into words.
    virtual void SystemError(HRESULT code, UINT operationId) = 0;
    // A text of the program's own, as an error ("You must provide an endpoint URL.").
    virtual void Error(UINT textId) = 0;
    // Text 107: whether the user wants to go back and give a namespace.
    virtual bool WantsNamespace() = 0;
    // A success text of the program's own.
    virtual void Information(UINT textId) = 0;
    // The field the user should look at next (1003 URL, 1004 namespace).
    virtual void Focus(int controlId) = 0;
};

struct ActionFields {
    Usage usage = kUseRemote;
    CreationMechanism creationMechanism = kInterception;
    std::wstring urlText;
    std::wstring namespaceInput;
    // A served class whose objects live per client object rather than per request.
    bool perObject = false;
};

struct ActionTarget {
    std::wstring clsid;  // braced GUID texts
    std::wstring iid;
    std::optional<std::string> typeLibraryPath;  // ANSI, as the browser found it
};

// Checks the selected item (the interface's data) and its parent (the class's data); S_OK
// or the code the user is shown.
HRESULT CheckSelectedInterface(bool hasItem, const CObjectData* item, bool hasParent,
                               const CObjectData* parent);

// The URL and namespace check before an add or update; false when the user must act.
bool CheckInput(const ActionFields& fields, Prompt& prompt);

// Each acts on the direction of fields.usage only, and returns true when it changed the
// entry of that direction; every failure, and an entry that is not as the action needs
// (Add: already there, Remove: not there), has been shown.
bool AddEntry(ISOAPCatalog* catalog, const ActionTarget& target, const ActionFields& fields,
              const std::wstring& surrogatePath, Prompt& prompt);
bool UpdateEntry(ISOAPCatalog* catalog, const ActionTarget& target, const ActionFields& fields,
                 const std::wstring& surrogatePath, Prompt& prompt);
bool RemoveEntry(ISOAPCatalog* catalog, const ActionTarget& target, const ActionFields& fields,
                 Prompt& prompt);

}  // namespace quenby::config
