/*
 * Keeps a linked list of classes and creates objects by searching it for a name, newest entry
 * first.
 */
#include "dynamic_object.h"

#include <cstring>

namespace quenby::config {
namespace {
// A function-local static is ready at its first use, so entries in different source files can
// register in any order during start-up.
const RuntimeClass*& Head() {
    static const RuntimeClass* head = nullptr;
    return head;
}
}  // namespace

RuntimeClassEntry::RuntimeClassEntry(RuntimeClass& cls) {
    cls.next = Head();
    Head() = &cls;
}

DynamicObject* RuntimeClass::CreateObject(const char* name) {
    for (const RuntimeClass* c = Head(); c; c = c->next)
        if (std::strcmp(c->name, name) == 0) return c->create();
    return nullptr;
}

}  // namespace quenby::config
