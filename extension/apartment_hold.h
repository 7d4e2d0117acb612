// Keeps the multithreaded apartment in being from GetExtensionVersion to TerminateExtension.
//
// Each request joins the apartment and leaves it. Without a hold, the last request to leave
// ends the apartment, COM unloads the in-process servers loaded in it (catalog, encoder,
// served classes) and the next request loads them again. Every such load leaves a thread
// handle and an event behind on each web-server thread that calls into the server (the
// per-thread data of the server's own thread runtime, which its unload cannot free for other
// threads), so a host that serves for long runs out of handles; the reloads are slow, too.
#pragma once

namespace quenby::extension {

// Takes the hold once; later calls, and platforms without the call, change nothing.
void HoldApartment();
// Gives the hold back, if there is one.
void ReleaseApartment();

}  // namespace quenby::extension
