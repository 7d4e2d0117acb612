// The SOAP packet library: build one SOAP 1.1 message as a tree of elements and write it
// as text, framed as an HTTP POST request or alone. Every element pointer it hands out is
// borrowed from the HttpPacket that owns the tree.
#pragma once

#include "soap_names.h"
#include "attribute_set.h"
#include "namespace_table.h"
#include "element.h"
#include "embedded_element.h"
#include "independent_element.h"
#include "scoping_element.h"
#include "envelope.h"
#include "http_packet.h"
