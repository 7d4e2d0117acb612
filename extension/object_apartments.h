// The single-threaded apartments in which Portico keeps the apartment-threaded objects that
// live per client object. Each object stays in the apartment that made it; a request hands
// its call to that apartment's thread and waits, so the object is entered by one thread only.
// A few apartments are shared by all such objects, so that many objects need few threads.
#pragma once

#include <windows.h>

#include <functional>

namespace quenby::extension {

class ObjectApartment;

// The apartment for the next object (in turn); null when no thread could be started.
ObjectApartment* NextObjectApartment();

// Runs `work` on the apartment's thread and returns when it has run; from that thread itself
// it runs at once. False, and nothing run, once the apartment has ended.
bool RunInApartment(ObjectApartment* apartment, const std::function<void()>& work);

// Ends every apartment thread, after the work handed to it (before the extension unloads).
void EndObjectApartments();

}  // namespace quenby::extension
