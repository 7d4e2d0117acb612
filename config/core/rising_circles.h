// The circles that rise behind the About dialog's text.
#pragma once

#include <windows.h>

#include <array>
#include <functional>

namespace quenby::config {

class RisingCircles {
  public:
    static const int kCount = 75;
    struct Circle {
        RECT rect;
        int speed;  // pixels per tick, negative: upwards
    };

    // rand()-like source; the dialog passes the C library's, seeded with the time.
    explicit RisingCircles(std::function<int()> random) : random_(std::move(random)) {}

    // A size message: only a restored or maximised window with an area places new circles.
    void OnSize(WPARAM type, int width, int height);
    // One tick: every circle moves up; one that left the top comes back in below.
    void Move(int clientHeight);
    const std::array<Circle, kCount>& Circles() const { return circles_; }
    bool Placed() const { return placed_; }

  private:
    std::function<int()> random_;
    std::array<Circle, kCount> circles_{};
    bool placed_ = false;
};

}  // namespace quenby::config
