// The small window shown while the object browser searches the registry.
#pragma once

#include "dialog_layer.h"
#include "resource_ids.h"

#include <string>

namespace quenby::config {

class ProgressDialog : public Dialog {
  public:
    enum Mode { kLocating = 0, kTesting = 1 };

    ProgressDialog() : Dialog(IDD_PROGRESS) {}
    // Creates the window over parent in the mode; range is the bar's end in testing mode.
    bool Open(HWND parent, Mode mode, unsigned short range = 0);
    // The locating text, or the name being tested (the bar then advances one step).
    void SetText(const std::wstring& text);

    Mode CurrentMode() const { return mode_; }

  protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(DataExchange& dx) override;

  private:
    Mode mode_ = kLocating;
    std::wstring locatingText_;
    std::wstring interfaceName_;
};

}  // namespace quenby::config
