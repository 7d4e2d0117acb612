// Everything Portico keeps between requests, in one object: made on first use and let go as
// a whole before the extension unloads, its members in the reverse of their order here, so
// that what was made through a held class object goes before that class object.
#pragma once

#include "catalog_objects.h"
#include "class_objects.h"
#include "document_pool.h"
#include "encoded_descriptions.h"
#include "type_library_load.h"

namespace quenby::extension {

struct KeptStores {
    KeptLibraries libraries;
    ClassObjects classes;
    EncodedDescriptions descriptions;
    DocumentPool documents;
    KeptCatalogs catalogs;
};

// The stores, made on first use.
KeptStores& Kept();
// Lets every store go (before the extension unloads); a later request makes them anew.
void ReleaseKeptStores();
// Stops the background wait of the stores, if they were made, for a module that unloads
// without being asked to let them go: what they hold is left to the process.
void StopKeptStoresWatching();

}  // namespace quenby::extension
