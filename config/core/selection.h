// What the object browser tells the dialog about the selected tree item.
#pragma once

#include "machine_settings.h"
#include "object_data.h"

#include <commctrl.h>
#include <soap_catalog.h>

namespace quenby::config {

const UINT kSelectionNotifyCode = 0x64C80;

struct SelectionNotify {
    NMHDR header;
    CObjectData* item;  // the selected encodable interface, or null
    LONG encodable;
    LONG inCatalogRemote;
    LONG inCatalogServed;
    char endpointUrl[kMaxPathChars];    // ANSI; for remote use only
    char namespaceText[kMaxPathChars];  // ANSI; for remote use only
};

// Fills the notification for the selected item's data and its parent's; false when nothing
// is to be sent (a class was selected).
bool DescribeSelection(ISOAPCatalog* catalog, const CObjectData* data, const CObjectData* parent,
                       SelectionNotify& notify);

}  // namespace quenby::config
