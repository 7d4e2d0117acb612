#include "object_tree.h"

#include "interface_walk.h"
#include "progress_dialog.h"
#include "resource_ids.h"
#include "selection.h"
#include "text_conversion.h"
#include "texts.h"

namespace quenby::config {
namespace {

const int kRootImage = 13;
const int kEncodableImage = 16;
const int kNotEncodableImage = 17;

// Puts text in place of the first %s by plain replacement, so percent signs inside text are copied
// unchanged. A format without %s comes back as loaded.
std::wstring Fill(UINT formatId, const std::wstring& text) {
    std::wstring format = LoadText(formatId);
    const size_t at = format.find(L"%s");
    if (at != std::wstring::npos) format.replace(at, 2, text);
    return format;
}

// Redrawing off and a wait cursor while a walk runs.
class BusyTree {
  public:
    explicit BusyTree(HWND tree) : tree_(tree), cursor_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {
        SendMessageW(tree_, WM_SETREDRAW, FALSE, 0);
    }
    ~BusyTree() {
        SendMessageW(tree_, WM_SETREDRAW, TRUE, 0);
        // Turning drawing back on does not repaint what changed meanwhile, so the whole control is
        // invalidated.
        InvalidateRect(tree_, nullptr, TRUE);
        SetCursor(cursor_);
    }
    BusyTree(const BusyTree&) = delete;
    BusyTree& operator=(const BusyTree&) = delete;

  private:
    HWND tree_;
    HCURSOR cursor_;
};

}  // namespace

ObjectTree::~ObjectTree() {
    // The items go first, while the image list they draw from still exists; a tree control does
    // not destroy the list it was given.
    DeleteAll();
    if (images_) ImageList_Destroy(images_);
}

CObjectData* ObjectTree::Data(HWND tree, HTREEITEM item) {
    if (!item) return nullptr;
    TVITEMW tv = {};
    tv.mask = TVIF_PARAM | TVIF_HANDLE;
    tv.hItem = item;
    if (!TreeView_GetItem(tree, &tv)) return nullptr;
    return reinterpret_cast<CObjectData*>(tv.lParam);
}

bool ObjectTree::Initialize(HWND tree) {
    tree_ = tree;
    HRESULT hr = CreateCatalog(catalog_);
    if (FAILED(hr)) {
        const std::wstring text =
            LoadText(IDS_CATALOG_FAILED) + L"\n\n" + ErrorText(hr, IDS_OP_CATALOG);
        MessageBoxW(GetParent(tree_), text.c_str(), LoadText(IDS_CATALOG_FAILED_CAPTION).c_str(),
                    MB_OK | MB_ICONERROR);
        return false;
    }
    hr = CreateEncoder(encoder_);
    if (FAILED(hr)) {
        const std::wstring text =
            LoadText(IDS_ENCODER_FAILED) + L"\n\n" + ErrorText(hr, IDS_OP_ENCODER);
        MessageBoxW(GetParent(tree_), text.c_str(), LoadText(IDS_ENCODER_FAILED_CAPTION).c_str(),
                    MB_OK | MB_ICONERROR);
        return false;
    }
    images_ = ImageList_LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_ITEMS), 16, 100,
                                   RGB(0, 255, 0), IMAGE_BITMAP, LR_CREATEDIBSECTION);
    TreeView_SetImageList(tree_, images_, TVSIL_NORMAL);
    root_ = Insert(TVI_ROOT, L"Objects", kRootImage, true, nullptr, TVI_LAST);
    for (int c = 0; c < kCategoryCount; ++c)
        categories_[c] = Insert(root_, CategoryText(static_cast<Category>(c)),
                                CategoryImage(static_cast<Category>(c)), true, nullptr, TVI_LAST);
    TreeView_Expand(tree_, root_, TVE_EXPAND);
    interfaceCount_ = CountInterfaces();
    return true;
}

HTREEITEM ObjectTree::Insert(HTREEITEM parent, const std::wstring& text, int image, bool button,
                             CObjectData* data, HTREEITEM after) {
    TVINSERTSTRUCTW ins = {};
    ins.hParent = parent;
    ins.hInsertAfter = after;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_PARAM;
    ins.item.pszText = const_cast<wchar_t*>(text.c_str());
    ins.item.iImage = image;
    ins.item.iSelectedImage = image;
    // Shows the expand button although no children exist yet; they are added when the branch is
    // first opened.
    ins.item.cChildren = button ? 1 : 0;
    ins.item.lParam = reinterpret_cast<LPARAM>(data);
    HTREEITEM item = TreeView_InsertItem(tree_, &ins);
    // No item means no TVN_DELETEITEMW later, so data is freed here; the caller must not touch it
    // after a failed insert.
    if (!item) delete data;
    return item;
}

bool ObjectTree::OnNotify(NMHDR* header, LRESULT& result) {
    if (header->hwndFrom != tree_) return false;
    switch (header->code) {
        case TVN_ITEMEXPANDINGW: {
            auto* tv = reinterpret_cast<NMTREEVIEWW*>(header);
            // The root's children are inserted by Initialize, so it needs no filling. A result of
            // FALSE lets the expansion go ahead.
            if ((tv->action & TVE_EXPAND) && tv->itemNew.hItem != root_) Expand(tv->itemNew.hItem);
            result = FALSE;
            return true;
        }
        case TVN_SELCHANGEDW:
            SelectionChanged(reinterpret_cast<NMTREEVIEWW*>(header)->itemNew.hItem);
            result = 0;
            return true;
        case TVN_DELETEITEMW:
            // For categories and plain text items lParam is null, and deleting null does nothing.
            delete reinterpret_cast<CObjectData*>(
                reinterpret_cast<NMTREEVIEWW*>(header)->itemOld.lParam);
            result = 0;
            return true;
        default:
            return false;
    }
}

void ObjectTree::Expand(HTREEITEM item) {
    // insert reports false for an item already in the set, so a branch is filled once. A class
    // whose instance cannot be created is marked too and is not tried again.
    if (!expanded_.insert(item).second) return;
    BusyTree busy(tree_);
    for (int c = 0; c < kCategoryCount; ++c) {
        if (categories_[c] == item) {
            FillCategory(item, static_cast<Category>(c));
            return;
        }
    }
    CObjectData* data = Data(tree_, item);
    if (data && data->kind == CObjectData::kClass) FillClass(item, *data);
}

int ObjectTree::AddToolboxPicture(const std::wstring& value) {
    ToolboxPicture picture;
    if (!ParseToolboxBitmap(value, picture)) return -1;
    HMODULE file = LoadLibraryExW(picture.file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!file) return -1;
    int index = -1;
    if (picture.resource >= 1) {
        HBITMAP bmp = LoadBitmapW(file, MAKEINTRESOURCEW(picture.resource));
        if (bmp) {
            // The image list copies the pixels, with light grey as the transparent colour, so the
            // bitmap can be deleted at once. A failed add also gives -1, and the caller keeps the
            // class's own image.
            index = ImageList_AddMasked(images_, bmp, RGB(0xC0, 0xC0, 0xC0));
            DeleteObject(bmp);
        }
    }
    FreeLibrary(file);
    return index;
}

void ObjectTree::FillCategory(HTREEITEM item, Category category) {
    // The destructor closes this window on return. If it cannot be opened the search still runs,
    // only without texts.
    ProgressDialog progress;
    const bool shown = progress.Open(tree_, ProgressDialog::kLocating);
    if (shown) progress.SetText(Fill(IDS_LOCATING, CategoryText(category)));
    bool any = false;
    for (const ClassEntry& cls : WalkClasses(category)) {
        int image = cls.code;
        if (!cls.toolboxBitmap.empty()) {
            const int added = AddToolboxPicture(cls.toolboxBitmap);
            if (added >= 0) image = added;
        }
        CObjectData* data = CObjectData::Create();
        data->kind = CObjectData::kClass;
        data->guid = cls.clsid;
        data->progId = cls.progId;
        data->image = image;
        if (Insert(item, cls.name, image, true, data, TVI_SORT)) any = true;
    }
    if (!any) Insert(item, L"No objects found", 0, false, nullptr, TVI_LAST);
}

void ObjectTree::FillClass(HTREEITEM item, CObjectData& data) {
    if (FAILED(CreateClassInstance(data))) return;
    ProgressDialog progress;
    // The bar's end is the interface count taken in Initialize, and each report moves it one step.
    const bool shown = progress.Open(tree_, ProgressDialog::kTesting, interfaceCount_);
    const auto report = [&](const std::wstring& name) {
        if (shown) progress.SetText(Fill(IDS_TESTING, name));
    };
    for (const InterfaceEntry& entry :
         WalkInterfaces(data.instance.Get(), encoder_.Get(), data.GuidText(), report)) {
        // Interfaces that cannot be encoded keep null data, so Data gives null when one is
        // selected.
        CObjectData* itemData = nullptr;
        int image = kNotEncodableImage;
        if (entry.encodable) {
            itemData = CObjectData::Create();
            itemData->kind = CObjectData::kInterface;
            itemData->guid = entry.iid;
            itemData->encodable = 1;
            itemData->image = kEncodableImage;
            if (entry.typeLibraryPath)
                itemData->typeLibraryPath = WideToAnsi(*entry.typeLibraryPath);
            image = kEncodableImage;
        }
        Insert(item, entry.name, image, false, itemData, TVI_SORT);
    }
}

void ObjectTree::SelectionChanged(HTREEITEM item) {
    SelectionNotify notify = {};
    notify.header.hwndFrom = tree_;
    notify.header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(tree_));
    notify.header.code = kSelectionNotifyCode;
    const CObjectData* data = Data(tree_, item);
    const CObjectData* parent = item ? Data(tree_, TreeView_GetParent(tree_, item)) : nullptr;
    if (!DescribeSelection(catalog_.Get(), data, parent, notify)) return;
    // SendMessageW returns after the parent has handled the notice, so notify can live on the
    // stack.
    SendMessageW(GetParent(tree_), WM_NOTIFY, notify.header.idFrom,
                 reinterpret_cast<LPARAM>(&notify));
}

void ObjectTree::DeleteAll() {
    // With the window gone there are no items left to delete. Otherwise the dialog must still
    // route notifications to OnNotify at this point, since that is where the data is freed.
    if (!tree_ || !IsWindow(tree_)) return;
    for (HTREEITEM& c : categories_) {
        if (!c) continue;
        HTREEITEM child;
        while ((child = TreeView_GetChild(tree_, c)) != nullptr) TreeView_DeleteItem(tree_, child);
        TreeView_DeleteItem(tree_, c);
        c = nullptr;
    }
    if (root_) TreeView_DeleteItem(tree_, root_);
    root_ = nullptr;
    // New items may get the same handle values and would otherwise count as filled already.
    expanded_.clear();
}

}  // namespace quenby::config
