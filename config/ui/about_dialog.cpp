/*
 * Animates the circles behind the About text. The timer only invalidates the window; the
 * background erase that follows moves the circles, draws them into a memory bitmap and copies the
 * finished picture, which avoids flicker. The value -1 in timer_ means that no timer is running.
 */
#include "about_dialog.h"

#include "resource_ids.h"

#include <cstdlib>
#include <ctime>

namespace quenby::config {

AboutDialog::AboutDialog() : Dialog(IDD_ABOUT), circles_([] { return std::rand(); }) {}

BOOL AboutDialog::OnInitDialog() {
    // The circles draw from rand, so the seed has to be set before they are placed below.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    timer_ = SetTimer(Window(), 1, 100, nullptr);
    // SetTimer reports failure as 0; turning it into -1 leaves one value to test on destruction.
    if (!timer_) timer_ = static_cast<UINT_PTR>(-1);
    // The size message of the window's creation came before this object was attached.
    RECT rc;
    GetClientRect(Window(), &rc);
    circles_.OnSize(SIZE_RESTORED, rc.right, rc.bottom);
    return TRUE;
}

void AboutDialog::Paint(HDC dc) {
    RECT rc;
    GetClientRect(Window(), &rc);
    HDC mem = CreateCompatibleDC(dc);
    // The bitmap must be compatible with dc: a new memory DC holds a monochrome bitmap, and one
    // made from it would have no colours.
    HBITMAP bmp = CreateCompatibleBitmap(dc, rc.right, rc.bottom);
    HGDIOBJ oldBmp = SelectObject(mem, bmp);
    FillRect(mem, &rc, GetSysColorBrush(COLOR_BTNFACE));
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HGDIOBJ oldPen = SelectObject(mem, pen);
    HGDIOBJ oldBrush = SelectObject(mem, GetStockObject(HOLLOW_BRUSH));
    // Movement is tied to painting, so an erase with another cause also advances the circles.
    circles_.Move(rc.bottom);
    // Circles not placed yet are all zero and have no width; they are skipped.
    for (const auto& c : circles_.Circles())
        if (c.rect.right > c.rect.left)
            Ellipse(mem, c.rect.left, c.rect.top, c.rect.right, c.rect.bottom);
    BitBlt(dc, 0, 0, rc.right, rc.bottom, mem, 0, 0, SRCCOPY);
    // A GDI object must not be deleted while selected, so the old ones go back first.
    SelectObject(mem, oldBrush);
    SelectObject(mem, oldPen);
    SelectObject(mem, oldBmp);
    DeleteObject(pen);
    DeleteObject(bmp);
    DeleteDC(mem);
}

bool AboutDialog::OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR& result) {
    switch (msg) {
        case WM_SIZE:
            circles_.OnSize(wp, LOWORD(lp), HIWORD(lp));
            return true;
        case WM_TIMER:
            // TRUE requests the erase that does the drawing; without it the circles would stand
            // still.
            InvalidateRect(Window(), nullptr, TRUE);
            return true;
        case WM_ERASEBKGND:
            Paint(reinterpret_cast<HDC>(wp));
            result = TRUE;
            return true;
        case WM_DESTROY:
            if (timer_ != static_cast<UINT_PTR>(-1)) KillTimer(Window(), timer_);
            timer_ = static_cast<UINT_PTR>(-1);
            return true;
        case WM_COMMAND:
            if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
                End(LOWORD(wp));
                return true;
            }
            return false;
        default:
            return false;
    }
}

}  // namespace quenby::config
