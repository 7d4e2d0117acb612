// The object browser: registered classes by category, their interfaces, and what the
// catalog holds for the selected one.
#pragma once

#include "class_walk.h"
#include "com_objects.h"
#include "object_data.h"
#include "com_owners.h"

#include <windows.h>
#include <commctrl.h>

#include <set>

namespace quenby::config {

class ObjectTree {
  public:
    ObjectTree() = default;
    ObjectTree(const ObjectTree&) = delete;
    ObjectTree& operator=(const ObjectTree&) = delete;
    ~ObjectTree();

    // Takes over the dialog's tree control; false after a message box when the catalog or
    // the encoder cannot be created.
    bool Initialize(HWND tree);
    // The tree's own notifications, handed on by the dialog; true when handled.
    bool OnNotify(NMHDR* header, LRESULT& result);
    // Deletes every item (and its data); the control's destruction calls it.
    void DeleteAll();

    HWND Window() const { return tree_; }
    HTREEITEM Root() const { return root_; }
    HTREEITEM CategoryItem(Category c) const { return categories_[c]; }
    static CObjectData* Data(HWND tree, HTREEITEM item);
    unsigned short InterfaceCount() const { return interfaceCount_; }

  private:
    HTREEITEM Insert(HTREEITEM parent, const std::wstring& text, int image, bool button,
                     CObjectData* data, HTREEITEM after);
    void Expand(HTREEITEM item);
    void FillCategory(HTREEITEM item, Category category);
    void FillClass(HTREEITEM item, CObjectData& data);
    int AddToolboxPicture(const std::wstring& value);
    void SelectionChanged(HTREEITEM item);

    HWND tree_ = nullptr;
    ComPtr<ISOAPCatalog> catalog_;
    ComPtr<IEncodeTLB> encoder_;
    HIMAGELIST images_ = nullptr;
    HTREEITEM root_ = nullptr;
    HTREEITEM categories_[kCategoryCount] = {};
    unsigned short interfaceCount_ = 0;
    std::set<HTREEITEM> expanded_;
};

}  // namespace quenby::config
