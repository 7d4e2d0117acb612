/*
 * Scatters circles over the window and moves them upward, bringing each back from below once it
 * has left the top.
 */
#include "rising_circles.h"

namespace quenby::config {

void RisingCircles::OnSize(WPARAM type, int width, int height) {
    // Minimised or empty sizes are ignored, which also keeps the remainders below from dividing by
    // zero.
    if ((type != SIZE_RESTORED && type != SIZE_MAXIMIZED) || width <= 0 || height <= 0) return;
    for (Circle& c : circles_) {
        const int diameter = 10 * (random_() % 5);
        const int left = random_() % width;
        const int top = random_() % height;
        c.rect = {left, top, left + diameter, top + diameter};
        c.speed = -1 - random_() % 4;
    }
    placed_ = true;
}

void RisingCircles::Move(int clientHeight) {
    for (Circle& c : circles_) {
        OffsetRect(&c.rect, 0, c.speed);
        // With a client height of 200, a circle from -23 to -3 moves down by 220 and reappears
        // from 197 to 217.
        if (c.rect.bottom < 0) OffsetRect(&c.rect, 0, clientHeight + (c.rect.bottom - c.rect.top));
    }
}

}  // namespace quenby::config
