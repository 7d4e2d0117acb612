#include "checked_skeletons.h"

#include "raii.h"

#include <unordered_set>

namespace quenby::extension {
namespace {

// More than the methods a server serves at once; past it all start over.
constexpr std::size_t kMostKept = 256;

CriticalSection g_lock;
// Never destroyed: requests may still run while the module's statics go.
std::unordered_set<std::string>& g_checked = *new std::unordered_set<std::string>();

}  // namespace

bool IsCheckedSkeleton(const std::string& skeleton) {
    Lock guard(g_lock);
    return g_checked.count(skeleton) != 0;
}

void RememberCheckedSkeleton(const std::string& skeleton) {
    try {
        Lock guard(g_lock);
        if (g_checked.size() >= kMostKept) g_checked.clear();
        g_checked.insert(skeleton);
    } catch (...) {
        // Not kept: the next response of this skeleton is loaded again.
    }
}

}  // namespace quenby::extension
