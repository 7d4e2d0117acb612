#include "kept_stores.h"

#include "system_owners.h"

#include <atomic>
#include <utility>

namespace quenby::extension {
namespace {

CriticalSection g_lock;
// Never destroyed at process exit, when the modules of what it holds may be gone before this
// one; ReleaseKeptStores lets it go while they are loaded.
std::atomic<KeptStores*> g_stores{nullptr};

}  // namespace

KeptStores& Kept() {
    if (KeptStores* stores = g_stores.load()) return *stores;
    Lock guard(g_lock);
    if (!g_stores.load()) g_stores.store(new KeptStores());
    return *g_stores.load();
}

void ReleaseKeptStores() {
    Lock guard(g_lock);
    delete g_stores.exchange(nullptr);
}

void StopKeptStoresWatching() {
    Lock guard(g_lock);
    if (KeptStores* stores = g_stores.load()) stores->classes.StopWatching();
}

}  // namespace quenby::extension
