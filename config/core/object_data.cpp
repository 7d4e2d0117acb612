/*
 * Enters CObjectData in the run-time class list and creates items through it. Create finds the
 * class only once the static entry below has been constructed.
 */
#include "object_data.h"

#include "com_server.h"

namespace quenby::config {
namespace {
DynamicObject* NewObjectData() { return new CObjectData(); }
}  // namespace

RuntimeClass CObjectData::runtimeClass = {"CObjectData", &NewObjectData, nullptr};
static RuntimeClassEntry objectDataEntry(CObjectData::runtimeClass);

CObjectData* CObjectData::Create() {
    return static_cast<CObjectData*>(RuntimeClass::CreateObject(runtimeClass.name));
}

void CObjectData::ReleaseObjects() {
    // The instance is released before the class factory.
    instance.Reset();
    classFactory.Reset();
}

std::wstring CObjectData::GuidText() const { return com::GuidText(guid); }

}  // namespace quenby::config
