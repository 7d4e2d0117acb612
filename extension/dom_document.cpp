/*
 * Creates one new, empty COM document per call and passes its reference to the caller; the calling
 * thread must already have COM initialised.
 */
#include "dom_document.h"

namespace quenby::portico {
namespace {
// {2933BF90-7B36-11D2-B20E-00C04F983E60}
const CLSID kDomDocument = {
    0x2933BF90, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
}  // namespace

ComPtr<IXMLDOMDocument> CreateDomDocument() {
    ComPtr<IXMLDOMDocument> document;
    Check(CoCreateInstance(kDomDocument, nullptr, CLSCTX_ALL, __uuidof(IXMLDOMDocument),
                           document.PutVoid()));
    return document;
}

}  // namespace quenby::portico
