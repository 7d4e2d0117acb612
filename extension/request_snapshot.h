// What one request reads once, at its start, and hands to each of its steps: the generation
// of the registrations that its objects are made under (class_objects.h), and the kept load
// of its type library once the catalog named it. Made ahead of the request's objects, so
// that they, and whatever type information they hold, go before the library's release.
#pragma once

#include "type_library_load.h"

namespace quenby::extension {

class RequestSnapshot {
  public:
    RequestSnapshot();
    RequestSnapshot(const RequestSnapshot&) = delete;
    RequestSnapshot& operator=(const RequestSnapshot&) = delete;

    // 0 when the registrations cannot be watched: nothing is kept for this request.
    unsigned long long Registrations() const { return registrations_; }
    LoadedTypeLibrary& TypeLibrary() { return typeLib_; }
    const LoadedTypeLibrary& TypeLibrary() const { return typeLib_; }

  private:
    const unsigned long long registrations_;
    LoadedTypeLibrary typeLib_;
};

}  // namespace quenby::extension
