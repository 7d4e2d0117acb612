// Objects made by class name at run time, for data that a window hands around by pointer
// and must be able to tell apart (the tree's item data).
#pragma once

namespace quenby::config {

class DynamicObject;

struct RuntimeClass {
    const char* name;
    DynamicObject* (*create)();
    const RuntimeClass* next;  // the list of every class known to this program

    // A new object of the named class, or null when no class has that name.
    static DynamicObject* CreateObject(const char* name);
};

class DynamicObject {
  public:
    DynamicObject() = default;
    DynamicObject(const DynamicObject&) = delete;
    DynamicObject& operator=(const DynamicObject&) = delete;
    virtual ~DynamicObject() = default;
    virtual const RuntimeClass& GetRuntimeClass() const = 0;
    bool IsKindOf(const RuntimeClass& cls) const { return &GetRuntimeClass() == &cls; }
};

// Adds a class to the list when the program starts.
class RuntimeClassEntry {
  public:
    explicit RuntimeClassEntry(RuntimeClass& cls);
};

}  // namespace quenby::config
