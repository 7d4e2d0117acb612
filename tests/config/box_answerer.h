// Answers the message boxes that the code under test shows on this thread, as a user would
// (OK, or No to a question), and keeps what they said.
#pragma once

#include <windows.h>

#include <atomic>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quenby::config::test {

class BoxAnswerer {
  public:
    BoxAnswerer() : thread_(GetCurrentThreadId()), worker_([this] { Run(); }) {}
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;
    ~BoxAnswerer() {
        stop_ = true;
        worker_.join();
    }
    // Caption and text of each box answered so far, as "caption: text".
    std::vector<std::wstring> Boxes() {
        std::lock_guard<std::mutex> hold(mutex_);
        return boxes_;
    }
    std::wstring Last() {
        std::lock_guard<std::mutex> hold(mutex_);
        return boxes_.empty() ? std::wstring() : boxes_.back();
    }

  private:
    static std::wstring TextOf(HWND w) {
        wchar_t buf[2048] = {};
        GetWindowTextW(w, buf, 2048);
        return buf;
    }
    void Run() {
        while (!stop_) {
            {
                // Window handles come back for later windows once the first is gone.
                std::lock_guard<std::mutex> hold(mutex_);
                for (auto it = answered_.begin(); it != answered_.end();)
                    it = IsWindow(*it) ? std::next(it) : answered_.erase(it);
            }
            EnumThreadWindows(thread_, &Found, reinterpret_cast<LPARAM>(this));
            Sleep(20);
        }
    }
    // A message box: a dialog with the box's text control (0xFFFF) and an OK or No button.
    static BOOL CALLBACK Found(HWND w, LPARAM param) {
        auto* self = reinterpret_cast<BoxAnswerer*>(param);
        wchar_t cls[16] = {};
        GetClassNameW(w, cls, 16);
        if (std::wstring(cls) != L"#32770" || !IsWindowVisible(w)) return TRUE;
        HWND text = GetDlgItem(w, 0xFFFF);
        HWND no = GetDlgItem(w, IDNO), ok = GetDlgItem(w, IDOK);
        if (!text || (!no && !ok)) return TRUE;
        std::lock_guard<std::mutex> hold(self->mutex_);
        if (!self->answered_.insert(w).second) return TRUE;
        self->boxes_.push_back(TextOf(w) + L": " + TextOf(text));
        PostMessageW(w, WM_COMMAND, no ? IDNO : IDOK, 0);
        return TRUE;
    }

    DWORD thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::set<HWND> answered_;
    std::vector<std::wstring> boxes_;
    std::thread worker_;
};

}  // namespace quenby::config::test
