#include "module_state.h"

namespace quenby::surrogate {

LONG g_moduleLockCount = 0;
HMODULE g_module = nullptr;
char g_modulePath[kMaxPathChars + 1] = {};
LONG g_idCounter = 1;

}  // namespace quenby::surrogate
