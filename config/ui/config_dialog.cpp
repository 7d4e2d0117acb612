#include "config_dialog.h"

#include "about_dialog.h"
#include "class_redirection.h"
#include "com_owners.h"
#include "resource_ids.h"
#include "selection.h"
#include "text_conversion.h"
#include "texts.h"

namespace quenby::config {
namespace {

// These controls matter for remote use only; UsageFields enables them together and the access
// controls the opposite way.
const int kUsageFields[] = {
    IDC_URL_LABEL,       IDC_URL,          IDC_NAMESPACE_LABEL, IDC_NAMESPACE,
    IDC_MECHANISM_LABEL, IDC_INTERCEPTION, IDC_DELEGATION};

}  // namespace

ConfigDialog::ConfigDialog() : Dialog(IDD_CONFIG) {}

// A start that was broken off may have created only some of these handles, so each is tested.
ConfigDialog::~ConfigDialog() {
    if (accessImages_) ImageList_Destroy(accessImages_);
    if (icon_) DestroyIcon(icon_);
    if (smallIcon_) DestroyIcon(smallIcon_);
}

void ConfigDialog::DoDataExchange(DataExchange& dx) {
    // The order of the ids in both radio groups must agree with the constants that usage_ and
    // creationMechanism_ are compared with.
    dx.Radio({IDC_USE_REMOTE, IDC_SERVE}, usage_);
    dx.Text(IDC_URL, urlText_);
    dx.Text(IDC_NAMESPACE, namespaceInput_);
    dx.Text(IDC_STATUS, statusText_);
    dx.Radio({IDC_INTERCEPTION, IDC_DELEGATION}, creationMechanism_);
}

BOOL ConfigDialog::OnInitDialog() {
    // FALSE yields this window's own copy of the system menu, so the added item appears nowhere
    // else.
    HMENU menu = GetSystemMenu(Window(), FALSE);
    const std::wstring about = LoadText(IDS_ABOUT_ITEM);
    if (menu && !about.empty()) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, IDM_ABOUT, about.c_str());
    }
    HINSTANCE self = GetModuleHandleW(nullptr);
    // Both icons are loaded without LR_SHARED, so this object owns them and its destructor frees
    // them.
    icon_ =
        static_cast<HICON>(LoadImageW(self, MAKEINTRESOURCEW(IDI_STEERAGE), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    smallIcon_ = static_cast<HICON>(LoadImageW(self, MAKEINTRESOURCEW(IDI_STEERAGE), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0));
    SendMessageW(Window(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    SendMessageW(Window(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));

    HRESULT hr = CreateCatalog(catalog_);
    if (FAILED(hr)) {
        CannotStart(IDS_CATALOG_FAILED, ErrorText(hr, IDS_OP_CATALOG));
        return TRUE;
    }
    // A catalog whose file does not load fails every question the dialog asks it.
    Bstr nothing(L"{00000000-0000-0000-0000-000000000000}");
    // The null GUID serves as a harmless question. Whether it is registered does not matter:
    // S_FALSE passes and only a failure code stops the start.
    hr = catalog_->IsRegisteredObject(nothing.Get());
    if (FAILED(hr)) {
        CannotStart(IDS_CATALOG_FILE_FAILED, ErrorText(hr, IDS_OP_READ_CATALOG));
        return TRUE;
    }
    if (!tree_.Initialize(Item(IDC_OBJECT_TREE))) {
        End(IDABORT);
        return TRUE;
    }
    if (!ReadSurrogatePath(surrogatePath_)) {
        CannotStart(IDS_SURROGATE_MISSING, std::wstring());
        return TRUE;
    }
    // The members' defaults must reach the controls first, because UsageFields begins by reading
    // the controls and would otherwise overwrite those defaults.
    UpdateData(false);
    UsageFields();
    // Nothing is selected yet, so all three buttons stay hidden.
    ActionButtons(true, false);
    FillAccessBox();
    UpdateData(false);
    return TRUE;
}

// The reason is set off by a blank line and may be empty. IDABORT is what the main program turns
// into exit code 1.
void ConfigDialog::CannotStart(UINT textId, const std::wstring& reason) {
    std::wstring text = LoadText(textId);
    if (!reason.empty()) text += L"\n\n" + reason;
    const UINT caption =
        textId == IDS_SURROGATE_MISSING ? IDS_ERROR_CAPTION : IDS_CATALOG_FAILED_CAPTION;
    MessageBoxW(Window(), text.c_str(), LoadText(caption).c_str(), MB_OK | MB_ICONERROR);
    End(IDABORT);
}

void ConfigDialog::UsageFields() {
    // All controls are read, not just the radio buttons: ShowSelection writes every member back,
    // and text typed since the last exchange would be lost.
    UpdateData(true);
    const bool remote = usage_ == kUseRemote;
    for (int id : kUsageFields) Enable(id, remote);
    Enable(IDC_ACCESS_LABEL, !remote);
    Enable(IDC_ACCESS, !remote);
    // The entry of the other direction is another entry: status and buttons follow.
    ShowSelection();
}

// Add excludes Remove and Update: an entry is either missing and can be added, or present and can
// be changed or removed. With visible false the buttons are hidden, but their enabled state is
// still set.
void ConfigDialog::ActionButtons(bool uncatalogued, bool visible) {
    Enable(IDC_ADD, uncatalogued);
    Show(IDC_ADD, uncatalogued && visible);
    for (int id : {IDC_REMOVE, IDC_UPDATE}) {
        Enable(id, !uncatalogued);
        Show(id, !uncatalogued && visible);
    }
}

void ConfigDialog::FillAccessBox() {
    static const wchar_t* const items[] = {
        L"World: Full Access", L"World: Surrogate Access", L"World: Deny Access",
        L"Group: Full Access", L"Group: Surrogate Access", L"Group: Deny Access",
        L"User: Full Access",  L"User: Surrogate Access",  L"User: Deny Access"};
    HWND box = Item(IDC_ACCESS);
    // Each image is 19 pixels wide, and the colour given here becomes transparent. The list stays
    // in accessImages_ for the destructor.
    accessImages_ =
        ImageList_LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_ACCESS), 19, 3,
                             RGB(128, 128, 0), IMAGE_BITMAP, LR_CREATEDIBSECTION);
    SendMessageW(box, CBEM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(accessImages_));
    for (int i = 0; i < 9; ++i) {
        COMBOBOXEXITEMW item = {};
        item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE;
        item.iItem = i;
        item.pszText = const_cast<wchar_t*>(items[i]);
        // The texts come in groups of three that share an image: items 0 to 2 use image 0, and
        // item 4, a group entry, uses 4 / 3 = 1.
        item.iImage = i / 3;
        item.iSelectedImage = i / 3;
        SendMessageW(box, CBEM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    SendMessageW(box, CB_SETCURSEL, 0, 0);
}

void ConfigDialog::SelectionChanging(HTREEITEM item) {
    // The usage and mechanism buttons keep what the user chose: take them in first.
    UpdateData(true);
    // A fresh value also clears the catalog flags, so the previous item's state cannot show for
    // this one.
    selected_ = Selected();
    // The fields are the entry's: an interface fills them again, anything else has none.
    urlText_.clear();
    namespaceInput_.clear();
    HWND tree = tree_.Window();
    const CObjectData* data = ObjectTree::Data(tree, item);
    const CObjectData* parent =
        item ? ObjectTree::Data(tree, TreeView_GetParent(tree, item)) : nullptr;
    // An interface is recognised by its class parent, even if it cannot be encoded. It counts as
    // not encodable until OnSelection says otherwise.
    if (data && data->kind == CObjectData::kClass)
        selected_.kind = Selected::kClass;
    else if (parent && parent->kind == CObjectData::kClass)
        selected_.kind = Selected::kInterface;
}

void ConfigDialog::OnSelection(const SelectionNotify& notify) {
    if (notify.encodable) {
        selected_.kind = Selected::kInterface;
        selected_.encodable = true;
        selected_.remote = notify.inCatalogRemote != 0;
        selected_.served = notify.inCatalogServed != 0;
        urlText_ = AnsiToWide(notify.endpointUrl);
        namespaceInput_ = AnsiToWide(notify.namespaceText);
    } else {
        // The kind stays as SelectionChanging set it, so the status can tell an interface that is
        // not encodable from no interface at all.
        selected_.encodable = false;
    }
    ShowSelection();
}

void ConfigDialog::ShowSelection() {
    // Without an encodable interface no action is possible, so all three buttons are both disabled
    // and hidden.
    if (selected_.kind != Selected::kInterface || !selected_.encodable) {
        for (int id : {IDC_ADD, IDC_REMOVE, IDC_UPDATE}) {
            Enable(id, false);
            Show(id, false);
        }
        statusText_ =
            LoadText(selected_.kind == Selected::kInterface ? IDS_NOT_ENCODABLE : IDS_NO_INTERFACE);
    } else {
        // Here is the chosen direction and there the other one. With serving chosen and only a
        // remote entry present, here is false and there is true: Add appears and the status is
        // IDS_REMOTE_ONLY.
        const bool remote = usage_ != kServeRemotely;
        const bool here = remote ? selected_.remote : selected_.served;
        const bool there = remote ? selected_.served : selected_.remote;
        ActionButtons(!here, true);
        statusText_ = LoadText(here     ? IDS_IN_CATALOG
                               : !there ? IDS_NOT_IN_CATALOG
                               : remote ? IDS_SERVED_ONLY
                                        : IDS_REMOTE_ONLY);
    }
    // This also brings the URL and namespace that the callers put into the members onto the
    // screen.
    UpdateData(false);
}

// Asks the tree itself instead of relying on selected_, so an action works on the item selected at
// that moment.
bool ConfigDialog::SelectedInterface(ActionTarget& target, UINT operationId) {
    HWND tree = tree_.Window();
    HTREEITEM item = TreeView_GetSelection(tree);
    const CObjectData* data = ObjectTree::Data(tree, item);
    HTREEITEM parentItem = item ? TreeView_GetParent(tree, item) : nullptr;
    const CObjectData* parent = ObjectTree::Data(tree, parentItem);
    // This check has to refuse missing data or a missing parent, since both pointers are
    // dereferenced after it succeeds.
    const HRESULT hr = CheckSelectedInterface(item != nullptr, data, parentItem != nullptr, parent);
    if (FAILED(hr)) {
        SystemError(hr, operationId);
        return false;
    }
    target.clsid = parent->GuidText();
    target.iid = data->GuidText();
    target.typeLibraryPath = data->typeLibraryPath;
    return true;
}

ActionFields ConfigDialog::Fields() const {
    ActionFields f;
    // A value that is not kServeRemotely counts as remote use, the same rule as in ShowSelection,
    // so the action matches the status shown.
    f.usage = usage_ == kServeRemotely ? kServeRemotely : kUseRemote;
    f.creationMechanism = creationMechanism_ == kDelegation ? kDelegation : kInterception;
    f.urlText = urlText_;
    f.namespaceInput = namespaceInput_;
    return f;
}

void ConfigDialog::OnAction(UINT operationId) {
    ActionTarget target;
    if (!SelectedInterface(target, operationId)) return;
    // The fields are read only now, after the target is known, and just before Fields copies them
    // for the action. The dialog passes itself as the Prompt through which the action asks and
    // reports.
    UpdateData(true);
    switch (operationId) {
        case IDS_OP_ADD:
            AddEntry(catalog_.Get(), target, Fields(), surrogatePath_, *this);
            break;
        case IDS_OP_UPDATE:
            UpdateEntry(catalog_.Get(), target, Fields(), surrogatePath_, *this);
            break;
        default:
            RemoveEntry(catalog_.Get(), target, Fields(), *this);
            break;
    }
    // Whatever the action did or found, the status and the buttons say what the catalog
    // now holds.
    Bstr clsid(target.clsid), iid(target.iid);
    Variant remote = Variant::FromBool(true), served = Variant::FromBool(false);
    selected_.remote =
        catalog_->IsRegisteredInterface(clsid.Get(), iid.Get(), *remote.Get()) == S_OK;
    selected_.served =
        catalog_->IsRegisteredInterface(clsid.Get(), iid.Get(), *served.Get()) == S_OK;
    // The members still hold what was read before the action, so the user's URL and namespace stay
    // in the fields.
    ShowSelection();
}

void ConfigDialog::SystemError(HRESULT code, UINT operationId) {
    MessageBoxW(Window(), ErrorText(code, operationId).c_str(), LoadText(IDS_ERROR_CAPTION).c_str(),
                MB_OK | MB_ICONERROR);
}

void ConfigDialog::Error(UINT textId) {
    MessageBoxW(Window(), LoadText(textId).c_str(), LoadText(IDS_ERROR_CAPTION).c_str(),
                MB_OK | MB_ICONERROR);
}

bool ConfigDialog::WantsNamespace() {
    return MessageBoxW(Window(), LoadText(IDS_NAMESPACE_QUESTION).c_str(),
                       LoadText(IDS_CONFIG_CAPTION).c_str(),
                       MB_YESNO | MB_ICONINFORMATION) == IDYES;
}

void ConfigDialog::Information(UINT textId) {
    MessageBoxW(Window(), LoadText(textId).c_str(), LoadText(IDS_CONFIG_CAPTION).c_str(),
                MB_OK | MB_ICONINFORMATION);
}

void ConfigDialog::Focus(int controlId) {
    // Unlike a bare SetFocus, this message lets the dialog manager keep the default button and the
    // text selection in order. TRUE says that a window handle is passed, not a direction.
    SendMessageW(Window(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(controlId)), TRUE);
}

void ConfigDialog::Paint() {
    PAINTSTRUCT ps;
    // BeginPaint also validates the window; without it the paint messages would keep coming.
    HDC dc = BeginPaint(Window(), &ps);
    SendMessageW(Window(), WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT rc;
    GetClientRect(Window(), &rc);
    const int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
    // The added 1 rounds an odd remainder up: a client area 37 wide with an icon of 32 gives (37 -
    // 32 + 1) / 2 = 3.
    DrawIcon(dc, (rc.right - cx + 1) / 2, (rc.bottom - cy + 1) / 2, icon_);
    EndPaint(Window(), &ps);
}

bool ConfigDialog::OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR& result) {
    switch (msg) {
        case WM_COMMAND:
            switch (LOWORD(wp)) {
                case IDC_USE_REMOTE:
                case IDC_SERVE:
                    // Other notifications from the radio buttons are consumed without effect.
                    if (HIWORD(wp) == BN_CLICKED) UsageFields();
                    return true;
                case IDC_ADD:
                    OnAction(IDS_OP_ADD);
                    return true;
                case IDC_REMOVE:
                    OnAction(IDS_OP_REMOVE);
                    return true;
                case IDC_UPDATE:
                    OnAction(IDS_OP_UPDATE);
                    return true;
                case IDC_EXIT:
                    End(IDCANCEL);
                    return true;
                default:
                    return false;
            }
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lp);
            // The notification's own code comes first. SelectionNotify starts with an NMHDR, so
            // the same pointer serves for both.
            if (header->idFrom == IDC_OBJECT_TREE && header->code == kSelectionNotifyCode) {
                OnSelection(*reinterpret_cast<SelectionNotify*>(lp));
                return true;
            }
            // A class tells the tree's notification nothing: the kind of item comes first.
            const bool selecting =
                header->hwndFrom == tree_.Window() && header->code == TVN_SELCHANGEDW;
            if (selecting) SelectionChanging(reinterpret_cast<NMTREEVIEWW*>(lp)->itemNew.hItem);
            LRESULT r = 0;
            if (!tree_.OnNotify(header, r)) return false;
            // DescribeSelection returns false for a class, so no notification updates the display
            // in that case; this call does it for every selection change.
            if (selecting) ShowSelection();
            result = r;
            return true;
        }
        case WM_SYSCOMMAND:
            // Windows uses the low four bits of a system command internally, so they are masked
            // off before comparing.
            if ((wp & 0xFFF0) == IDM_ABOUT) {
                AboutDialog about;
                about.DoModal(Window());
                return true;
            }
            return false;
        case WM_PAINT:
            // Only a minimised window is painted by hand; otherwise the message goes on to the
            // default handling.
            if (!IsIconic(Window())) return false;
            Paint();
            return true;
        case WM_QUERYDRAGICON:
            result = reinterpret_cast<INT_PTR>(icon_);
            return true;
        case WM_DESTROY:
            // The parent gets this message before its child windows are destroyed, so the tree
            // still exists and its items can be deleted.
            tree_.DeleteAll();
            return false;
        default:
            return false;
    }
}

}  // namespace quenby::config
