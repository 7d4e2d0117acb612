// String resources of the catalog module: the XML names of the catalog file (catalog_names.h).
#pragma once

#define IDS_TLB 101
#define IDS_ENDPOINT_URL 102
#define IDS_NAMESPACE 103
#define IDS_INTERFACE 104
#define IDS_IID 105
#define IDS_CLSID 106
#define IDS_IS_OUTGOING 107
