"""A client of the served calculator, made by the SOAP stack from the WSDL URL that
Portico serves. Prints one line per check; exits 1 when any failed."""
import sys

from lxml import etree
import zeep
import zeep.exceptions
from zeep.plugins import HistoryPlugin
from zeep.transports import Transport

failures = 0

SOAP_ENCODING = "http://schemas.xmlsoap.org/soap/encoding/"
XSD = "http://www.w3.org/2001/XMLSchema"
# The SOAP library fetches the SOAP encoding schema of every document whose types restrict
# SOAP-ENC:Array; this machine has no network, so the client keeps a copy of the schema's
# Array declaration.
SOAP_ENCODING_SCHEMA = b"""<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema"
    xmlns:tns="http://schemas.xmlsoap.org/soap/encoding/"
    targetNamespace="http://schemas.xmlsoap.org/soap/encoding/">
  <xs:attribute name="arrayType" type="xs:string"/>
  <xs:attribute name="offset" type="xs:string"/>
  <xs:attributeGroup name="arrayAttributes">
    <xs:attribute ref="tns:arrayType"/>
    <xs:attribute ref="tns:offset"/>
  </xs:attributeGroup>
  <xs:group name="Array">
    <xs:sequence>
      <xs:any namespace="##any" minOccurs="0" maxOccurs="unbounded" processContents="lax"/>
    </xs:sequence>
  </xs:group>
  <xs:complexType name="Array">
    <xs:group ref="tns:Array" minOccurs="0"/>
    <xs:attributeGroup ref="tns:arrayAttributes"/>
  </xs:complexType>
</xs:schema>"""


class OfflineTransport(Transport):
    def load(self, url):
        if url.rstrip("/") == SOAP_ENCODING.rstrip("/"):
            return SOAP_ENCODING_SCHEMA
        return super().load(url)


def expect(what, expected, actual):
    global failures
    if expected == actual:
        print(f"ok   {what}")
    else:
        failures += 1
        print(f"FAIL {what}: expected {expected!r}, got {actual!r}")


def parts(result, names):
    """The response's parts by name, whatever shape the SOAP library gives a reply of several
    parts."""
    return {name: result[name] for name in names}


def method_namespace(envelope):
    """The namespace name of the first element in a message's Body."""
    body = envelope.find("{http://schemas.xmlsoap.org/soap/envelope/}Body")
    return etree.QName(body[0]).namespace if body is not None and len(body) else None


def main():
    if len(sys.argv) != 4:
        print("usage: zeep_client.py <WSDL URL> <endpoint of an unserved class> "
              "<WSDL URL of the tabulator>", file=sys.stderr)
        return 2
    wsdl_url, refused_endpoint, tabulator_url = sys.argv[1:]
    history = HistoryPlugin()
    client = zeep.Client(wsdl_url, plugins=[history])
    service = client.service

    expect("Add(2, 3)", {"return": 0, "sum": 5}, parts(service.Add(a=2, b=3), ["return", "sum"]))
    document = etree.fromstring(client.transport.load(wsdl_url))
    namespace = document.get("targetNamespace")
    expect("the document's namespace is a URN", True, namespace.startswith("urn:"))
    expect("the request's method is in the document's namespace", namespace,
           method_namespace(history.last_sent["envelope"]))
    expect("the answer is in the document's namespace", namespace,
           method_namespace(history.last_received["envelope"]))

    expect("Divide(17, 5)", {"return": 0, "quotient": 3, "remainder": 2},
           parts(service.Divide(dividend=17, divisor=5), ["return", "quotient", "remainder"]))
    # The method's failure travels in "return", as the method's HRESULT (DISP_E_DIVBYZERO).
    expect("Divide(1, 0)", {"return": -2147352558, "quotient": 0, "remainder": 0},
           parts(service.Divide(dividend=1, divisor=0), ["return", "quotient", "remainder"]))

    for text in ["<b a=\"1\">&amp; 'x'</b>", "café crème", "€ 日本語 ü", "ab\U0001F600"]:
        expect(f"Echo {text}", {"return": 0, "echoed": text},
               parts(service.Echo(text=text), ["return", "echoed"]))
    # The object counts UTF-16 units: what it received is the text that was sent.
    expect('Length of "café €"', {"return": 0, "Length": 6},
           parts(service.Length(text="café €"), ["return", "Length"]))
    expect("Increment(41)", {"return": 0, "value": 42},
           parts(service.Increment(value=41), ["return", "value"]))

    # A request the extension refuses: its fault, read as a SOAP fault.
    binding = client.wsdl.bindings[list(client.wsdl.bindings)[0]].name
    refused = client.create_service(binding, refused_endpoint)
    try:
        refused.Add(a=2, b=3)
        expect("an unserved class gets a SOAP fault", "a fault", "an answer")
    except zeep.exceptions.Fault as fault:
        expect("an unserved class gets a SOAP fault",
               ("Client.InvalidRequest", "Invalid Request"), (fault.code, fault.message))

    # The tabulator's VARIANTs (xsd:anyType, typed by xsi:type) and SOAP-encoded arrays, from
    # its WSDL alone.
    tabulator = zeep.Client(tabulator_url, transport=OfflineTransport())
    typed = lambda kind, value: zeep.xsd.AnyObject(tabulator.get_type(f"{{{XSD}}}{kind}"), value)
    t = tabulator.service
    expect("Kind of a string", {"return": 0, "Kind": 8, "same": "hello"},
           parts(t.Kind(value=typed("string", "hello")), ["return", "Kind", "same"]))
    expect("Kind of an int", {"return": 0, "Kind": 3, "same": -5},
           parts(t.Kind(value=typed("int", -5)), ["return", "Kind", "same"]))
    expect("Kind of a double", {"return": 0, "Kind": 5, "same": 0.1},
           parts(t.Kind(value=typed("double", 0.1)), ["return", "Kind", "same"]))
    expect("Kind of a boolean", {"return": 0, "Kind": 11, "same": True},
           parts(t.Kind(value=typed("boolean", True)), ["return", "Kind", "same"]))
    row = t.Row()["Row"]
    expect("Row's typed items", ["total", 42, 2.5, True], row[:4])
    expect("Row's date", "2000-01-01T18:00:00", row[5].isoformat())
    expect("Total(1.5, 2.5, 3)", {"return": 0, "amount": 7.0},
           parts(t.Total(values=[1.5, 2.5, 3.0]), ["return", "amount"]))
    # The SOAP library hands back the items of an array whose type only its arrayType names as
    # elements.
    scaled = t.Scale(values=[1.5, -2.0], factor=2.0)
    expect("Scale((1.5, -2), 2)", (0, [3.0, -4.0]),
           (scaled["return"], [float(getattr(x, "text", x)) for x in scaled["scaled"]]))
    expect("Spell(7)", {"return": 0, "spelled": "7"},
           parts(t.Spell(value=typed("int", 7)), ["return", "spelled"]))
    expect("Spell() with its optional value left out", {"return": 0, "spelled": "(missing)"},
           parts(t.Spell(value=zeep.xsd.SkipValue), ["return", "spelled"]))

    print(f"{failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
