// The platform's cache of freed BSTRs, turned off for the serving process.
#pragma once

namespace quenby::host {

// Under this platform the cache keeps up to six freed strings of every 16-byte size class up
// to 64 KiB, process-wide and for good: an extension that answers with long strings of many
// lengths on several threads at once grows the process by tens of megabytes that nothing
// hands back. Without it a freed string goes back to the heap at once. Called before the
// extension is loaded; false when the platform offers no such switch.
bool TurnOffStringCache();

}  // namespace quenby::host
