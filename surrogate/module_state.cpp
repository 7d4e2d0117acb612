/*
 * Storage for the module's path and for the counter behind NextId, whose first number is 1.
 */
#include "module_state.h"

namespace quenby::surrogate {

char g_modulePath[kMaxPathChars + 1] = {};
LONG g_idCounter = 1;

}  // namespace quenby::surrogate
