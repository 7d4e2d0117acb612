#include "module_state.h"

namespace quenby::surrogate {

LONG g_moduleLockCount = 0;
HMODULE g_module = nullptr;
char g_modulePath[MAX_PATH + 1] = {};
LONG g_idCounter = 1;

}  // namespace quenby::surrogate
