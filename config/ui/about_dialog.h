// The About dialog: name and version over rising circles.
#pragma once

#include "dialog_layer.h"
#include "rising_circles.h"

namespace quenby::config {

class AboutDialog : public Dialog {
  public:
    AboutDialog();
    const RisingCircles& Circles() const { return circles_; }

  protected:
    BOOL OnInitDialog() override;
    bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR& result) override;

  private:
    void Paint(HDC dc);

    RisingCircles circles_;
    UINT_PTR timer_ = static_cast<UINT_PTR>(-1);
};

}  // namespace quenby::config
