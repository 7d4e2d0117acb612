// The main dialog: the object browser on the left, the entry's usage and the catalog
// actions on the right.
#pragma once

#include "catalog_actions.h"
#include "dialog_layer.h"
#include "object_tree.h"
#include "com_owners.h"

#include <commctrl.h>

#include <string>

namespace quenby::config {

class ConfigDialog : public Dialog, private Prompt {
  public:
    ConfigDialog();
    ~ConfigDialog() override;

    ObjectTree& Tree() { return tree_; }
    ISOAPCatalog* Catalog() const { return catalog_.Get(); }
    void ReleaseCatalog() { catalog_.Reset(); }

  protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(DataExchange& dx) override;
    bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR& result) override;

  private:
    // Prompt: message boxes over this dialog.
    void SystemError(HRESULT code, UINT operationId) override;
    void Error(UINT textId) override;
    bool WantsNamespace() override;
    void Information(UINT textId) override;
    void Focus(int controlId) override;

    // Ends the dialog after telling why it cannot work (a text of its own and a reason).
    void CannotStart(UINT textId, const std::wstring& reason);
    void UsageFields();
    void ActionButtons(bool uncatalogued, bool visible);
    void FillAccessBox();
    void OnSelection(const struct SelectionNotify& notify);
    // What kind of item the tree now has selected, before it tells what the catalog holds.
    void SelectionChanging(HTREEITEM item);
    // The status line and the buttons for the selected item and the chosen direction.
    void ShowSelection();
    // The selected interface and its class, or false after the error box.
    bool SelectedInterface(ActionTarget& target, UINT operationId);
    ActionFields Fields() const;
    // Add, Update or Remove (by its operation text) on the selected interface.
    void OnAction(UINT operationId);
    void Paint();

    // What the status line and the buttons describe.
    struct Selected {
        enum Kind { kNothing, kClass, kInterface } kind = kNothing;
        bool encodable = false;
        bool remote = false;  // catalogued for remote use
        bool served = false;  // catalogued for serving
    } selected_;

    int usage_ = kUseRemote;
    std::wstring urlText_;
    std::wstring namespaceInput_;
    std::wstring statusText_;
    int creationMechanism_ = kInterception;
    ComPtr<ISOAPCatalog> catalog_;
    std::wstring surrogatePath_;
    ObjectTree tree_;
    HIMAGELIST accessImages_ = nullptr;
    HICON icon_ = nullptr;
    HICON smallIcon_ = nullptr;
};

}  // namespace quenby::config
