/*
 * Keeps one pointer to the extension object, set by its constructor and cleared by its destructor
 * if still current.
 */
#include "extension_base.h"

namespace quenby::extension {
namespace {
ExtensionBase* g_instance = nullptr;
}

ExtensionBase::ExtensionBase() { g_instance = this; }
ExtensionBase::~ExtensionBase() {
    if (g_instance == this) g_instance = nullptr;
}
BOOL ExtensionBase::Terminate(DWORD) { return TRUE; }
ExtensionBase* ExtensionBase::Instance() { return g_instance; }

}  // namespace quenby::extension
