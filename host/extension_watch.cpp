/*
 * Keeps one process-wide event handle in an atomic, shared between threads without a lock.
 */
#include "extension_watch.h"

#include <atomic>

namespace quenby::host {

namespace {
std::atomic<HANDLE> g_watch{nullptr};
}

void SetExtensionWatch(HANDLE event) { g_watch.store(event); }

HANDLE ExtensionWatch() { return g_watch.load(); }

}  // namespace quenby::host
