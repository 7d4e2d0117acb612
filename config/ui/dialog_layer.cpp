/*
 * Runs Win32 dialogs as C++ objects. DoModal and Create pass the object's address as the init
 * parameter; Procedure stores it in the window on WM_INITDIALOG and from then on hands messages to
 * the virtual OnMessage, until WM_NCDESTROY cuts the link. UpdateData builds a DataExchange for
 * one pass, so a derived class lists its controls once in DoDataExchange for both directions.
 */
#include "dialog_layer.h"

#include <vector>

namespace quenby::config {

void DataExchange::Text(int id, std::wstring& field) {
    HWND control = GetDlgItem(dialog_, id);
    if (!saving_) {
        SetWindowTextW(control, field.c_str());
        return;
    }
    const int n = GetWindowTextLengthW(control);
    std::vector<wchar_t> buf(static_cast<size_t>(n) + 1, L'\0');
    GetWindowTextW(control, buf.data(), n + 1);
    field.assign(buf.data());
}

void DataExchange::Radio(std::initializer_list<int> ids, int& field) {
    int index = 0;
    if (saving_) field = -1;
    for (int id : ids) {
        if (saving_) {
            if (IsDlgButtonChecked(dialog_, id) == BST_CHECKED) field = index;
        } else {
            // A field of -1 matches no index and so clears the whole group.
            CheckDlgButton(dialog_, id, index == field ? BST_CHECKED : BST_UNCHECKED);
        }
        ++index;
    }
}

Dialog::~Dialog() {
    // A modal window is destroyed by DialogBoxParamW itself, and hwnd_ is already null if a
    // modeless window went first.
    if (hwnd_ && !modal_) DestroyWindow(hwnd_);
}

INT_PTR Dialog::DoModal(HWND parent) {
    modal_ = true;
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId_), parent,
                           &Dialog::Procedure, reinterpret_cast<LPARAM>(this));
}

HWND Dialog::Create(HWND parent) {
    modal_ = false;
    return CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId_), parent,
                              &Dialog::Procedure, reinterpret_cast<LPARAM>(this));
}

void Dialog::Destroy() {
    if (hwnd_) DestroyWindow(hwnd_);
}

void Dialog::End(INT_PTR result) {
    if (modal_)
        EndDialog(hwnd_, result);
    else
        Destroy();
}

void Dialog::UpdateData(bool saving) {
    DataExchange dx(hwnd_, saving);
    DoDataExchange(dx);
}

bool Dialog::OnMessage(UINT, WPARAM, LPARAM, INT_PTR&) { return false; }

INT_PTR CALLBACK Dialog::Procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Dialog* self = nullptr;
    if (msg == WM_INITDIALOG) {
        self = reinterpret_cast<Dialog*>(lp);
        SetWindowLongPtrW(hwnd, DWLP_USER, lp);
        self->hwnd_ = hwnd;
        return self->OnInitDialog();
    }
    self = reinterpret_cast<Dialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    // Messages such as WM_SETFONT arrive before WM_INITDIALOG, when no object is stored yet.
    if (!self) return FALSE;
    INT_PTR result = FALSE;
    const bool handled = self->OnMessage(msg, wp, lp, result);
    // Done after OnMessage so that the handler can still use hwnd_; WM_NCDESTROY is the last
    // message a window gets.
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, DWLP_USER, 0);
        self->hwnd_ = nullptr;
    }
    if (!handled) return FALSE;
    // Messages whose answer is the procedure's own result rather than DWLP_MSGRESULT.
    if (msg == WM_CTLCOLORSTATIC || msg == WM_CTLCOLORDLG || msg == WM_CTLCOLORBTN ||
        msg == WM_INITDIALOG || msg == WM_QUERYDRAGICON)
        return result;
    // The dialog manager passes DWLP_MSGRESULT to the sender only when the procedure answers TRUE.
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
    return TRUE;
}

}  // namespace quenby::config
