// The one fault every refused request receives, whatever the cause.
#pragma once

namespace quenby::extension {

inline constexpr char InvalidRequestFault[] =
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV='http://schemas.xmlsoap.org/soap/envelope/'"
    " SOAP-ENV:encodingStyle='http://schemas.xmlsoap.org/soap/encoding/'>"
    "<SOAP-ENV:Body><SOAP-ENV:Fault><faultcode>Client.InvalidRequest</faultcode>"
    "<faultstring>Invalid Request</faultstring><runcode>1</runcode></SOAP-ENV:Fault>"
    "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

}  // namespace quenby::extension
