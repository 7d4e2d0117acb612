// A small dialog layer over the Win32 dialog manager: one object per dialog window, its
// messages dispatched to virtual members, and data exchange between fields and controls.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>

namespace quenby::config {

// Moves values between a dialog's fields and its controls, one direction per pass.
class DataExchange {
  public:
    DataExchange(HWND dialog, bool saving) : dialog_(dialog), saving_(saving) {}
    bool Saving() const { return saving_; }
    void Text(int id, std::wstring& field);
    // The radio buttons of one group, in order; the field is the index of the checked one
    // (-1 when none is).
    void Radio(std::initializer_list<int> ids, int& field);

  private:
    HWND dialog_;
    bool saving_;
};

class Dialog {
  public:
    explicit Dialog(UINT templateId) : templateId_(templateId) {}
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;
    virtual ~Dialog();

    INT_PTR DoModal(HWND parent);
    // A modeless dialog; null when the window could not be made.
    HWND Create(HWND parent);
    void Destroy();
    // Ends a modal dialog, or destroys a modeless one.
    void End(INT_PTR result);

    HWND Window() const { return hwnd_; }
    HWND Item(int id) const { return GetDlgItem(hwnd_, id); }
    // Fields to controls (false) or controls to fields (true).
    void UpdateData(bool saving);
    void Enable(int id, bool on) const { EnableWindow(Item(id), on); }
    void Show(int id, bool on) const { ShowWindow(Item(id), on ? SW_SHOW : SW_HIDE); }

  protected:
    virtual BOOL OnInitDialog() { return TRUE; }
    virtual void DoDataExchange(DataExchange&) {}
    // Returns true when the message was handled; result is what the dialog procedure gives.
    virtual bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR& result);

  private:
    static INT_PTR CALLBACK Procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

    UINT templateId_;
    HWND hwnd_ = nullptr;
    bool modal_ = false;
};

}  // namespace quenby::config
