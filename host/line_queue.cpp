#include "line_queue.h"

#include "system_owners.h"

namespace quenby::host {

namespace {
// About ten thousand request lines.
constexpr size_t kMaxQueuedBytes = 1u << 20;
// How long lines gather after a write before the next one.
constexpr DWORD kGatherMs = 10;
}  // namespace

LineQueue::LineQueue(HANDLE out, size_t maxQueuedBytes) : out_(out), maxBytes_(maxQueuedBytes) {
    thread_.Reset(CreateThread(nullptr, 0, &LineQueue::WriterMain, this, 0, nullptr));
}

LineQueue& LineQueue::Output() {
    static LineQueue* q = new LineQueue(GetStdHandle(STD_OUTPUT_HANDLE), kMaxQueuedBytes);
    return *q;
}

LineQueue& LineQueue::Error() {
    static LineQueue* q = new LineQueue(GetStdHandle(STD_ERROR_HANDLE), kMaxQueuedBytes);
    return *q;
}

void LineQueue::Put(const std::string& line) {
    Lock guard(lock_);
    if (!thread_ || queued_.size() + line.size() + 1 > maxBytes_) {
        ++lost_;
        return;
    }
    queued_ += line;
    queued_ += '\n';
    // A busy writer comes back by itself; waking it for every line would cost a busy host
    // a thread switch per request.
    if (idle_ || queued_.size() > maxBytes_ / 2) WakeAllConditionVariable(&changed_);
}

bool LineQueue::Flush(DWORD waitMs) {
    ULONGLONG deadline = GetTickCount64() + waitMs;
    Lock guard(lock_);
    ++flushing_;
    WakeAllConditionVariable(&changed_);
    bool done = true;
    while (!queued_.empty() || writing_) {
        ULONGLONG now = GetTickCount64();
        if (now >= deadline) {
            done = false;
            break;
        }
        SleepConditionVariableCS(&changed_, lock_.Native(), static_cast<DWORD>(deadline - now));
    }
    --flushing_;
    return done;
}

DWORD WINAPI LineQueue::WriterMain(void* self) {
    static_cast<LineQueue*>(self)->WriterLoop();
    return 0;
}

void LineQueue::WriterLoop() {
    std::string batch;
    unsigned long long lostBefore = 0;
    bool wrote = false;
    for (;;) {
        {
            Lock guard(lock_);
            writing_ = false;
            WakeAllConditionVariable(&changed_);
            // After a write the next lines gather for a moment: one write takes many. A line
            // that comes to an idle writer goes out at once.
            if (wrote && !flushing_) SleepConditionVariableCS(&changed_, lock_.Native(), kGatherMs);
            idle_ = true;
            while (queued_.empty()) SleepConditionVariableCS(&changed_, lock_.Native(), INFINITE);
            idle_ = false;
            batch.swap(queued_);
            queued_.clear();
            lostBefore = lost_;
            lost_ = 0;
            writing_ = true;
        }
        // The lines that did not fit are reported where they would have been.
        if (lostBefore)
            batch.insert(0, "ExtensionHost: " + std::to_string(lostBefore) + " log lines lost\n");
        DWORD written = 0;
        size_t pos = 0;
        while (pos < batch.size() &&
               WriteFile(out_, batch.data() + pos, static_cast<DWORD>(batch.size() - pos), &written,
                         nullptr) &&
               written > 0)
            pos += written;
        if (pos < batch.size()) {
            // A failed write loses its lines; they are counted like the ones that found no room.
            unsigned long long lines = 0;
            for (size_t i = pos; i < batch.size(); ++i)
                if (batch[i] == '\n') ++lines;
            Lock guard(lock_);
            lost_ += lines;
        }
        batch.clear();
        wrote = true;
    }
}

}  // namespace quenby::host
