// Keeps the OLE Automation type library loaded from GetExtensionVersion to
// TerminateExtension.
//
// Every served type library imports it. Each request loads the served library and releases
// it at its end; without another holder that release ends the imported library too, and the
// next request's first look at a base interface parses it again, which costs more than the
// rest of the method's encoding.
#pragma once

namespace quenby::extension {

// Takes the hold once; later calls, and a failed load, change nothing.
void HoldAutomationLibrary();
// Gives the hold back, if there is one.
void ReleaseAutomationLibrary();

}  // namespace quenby::extension
