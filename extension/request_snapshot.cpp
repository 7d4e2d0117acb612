#include "request_snapshot.h"

#include "class_objects.h"

namespace quenby::extension {

RequestSnapshot::RequestSnapshot() : registrations_(RegistrationsState()) {}

}  // namespace quenby::extension
