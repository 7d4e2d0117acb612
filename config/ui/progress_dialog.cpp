/*
 * Shows a modeless window with an animation and either a text or a name with a progress bar. Open
 * creates the window and sets up the controls for the mode; it must succeed before SetText is
 * used, which stores the text, copies it to the controls and repaints.
 */
#include "progress_dialog.h"

#include "resource_ids.h"

#include <commctrl.h>

namespace quenby::config {

BOOL ProgressDialog::OnInitDialog() {
    HWND animation = Item(IDC_SEARCH_ANIMATION);
    SendMessageW(animation, ACM_OPENW, reinterpret_cast<WPARAM>(GetModuleHandleW(nullptr)),
                 reinterpret_cast<LPARAM>(MAKEINTRESOURCEW(IDR_SEARCHING)));
    // -1 repeats the clip without end, and 0 to 0xFFFF plays from the first frame to the last.
    SendMessageW(animation, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, 0xFFFF));
    return TRUE;
}

void ProgressDialog::DoDataExchange(DataExchange& dx) {
    dx.Text(IDC_LOCATING_TEXT, locatingText_);
    dx.Text(IDC_INTERFACE_NAME, interfaceName_);
}

bool ProgressDialog::Open(HWND parent, Mode mode, unsigned short range) {
    if (!Create(parent)) return false;
    mode_ = mode;
    const bool testing = mode == kTesting;
    Enable(IDC_LOCATING_TEXT, !testing);
    Show(IDC_LOCATING_TEXT, !testing);
    for (int id : {IDC_TESTING_LABEL, IDC_INTERFACE_NAME, IDC_PROGRESS}) {
        Enable(id, testing);
        Show(id, testing);
    }
    if (testing) {
        SendMessageW(Item(IDC_PROGRESS), PBM_SETRANGE32, 0, range);
        SendMessageW(Item(IDC_PROGRESS), PBM_SETSTEP, 1, 0);
    }
    UpdateData(false);
    // The caller goes straight on to its search, so the paint is forced rather than left to the
    // message loop.
    UpdateWindow(Window());
    return true;
}

void ProgressDialog::SetText(const std::wstring& text) {
    (mode_ == kTesting ? interfaceName_ : locatingText_) = text;
    UpdateData(false);
    // With a range of 200, 50 calls in testing mode bring the bar to 50, a quarter of the way.
    if (mode_ == kTesting) SendMessageW(Item(IDC_PROGRESS), PBM_STEPIT, 0, 0);
    UpdateWindow(Window());
}

}  // namespace quenby::config
