// The machine-wide lock that every catalog change holds from its load to its save, so that
// changes made at the same time through other objects or processes are not overwritten.
#pragma once

#include "system_owners.h"

namespace quenby::catalog {

class MachineLock {
  public:
    // Waits for the lock; throws HResultError when it cannot be had.
    MachineLock();
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;
    ~MachineLock();

  private:
    Handle mutex_;
};

}  // namespace quenby::catalog
