"""A zeep client of the served calculator, made by the SOAP stack from the WSDL URL that
Portico serves. Prints one line per check; exits 1 when any failed."""
import sys

from lxml import etree
import zeep
import zeep.exceptions
from zeep.plugins import HistoryPlugin

failures = 0


def expect(what, expected, actual):
    global failures
    if expected == actual:
        print(f"ok   {what}")
    else:
        failures += 1
        print(f"FAIL {what}: expected {expected!r}, got {actual!r}")


def parts(result, names):
    """The response's parts by name, whatever shape zeep gives a reply of several parts."""
    return {name: result[name] for name in names}


def method_namespace(envelope):
    """The namespace name of the first element in a message's Body."""
    body = envelope.find("{http://schemas.xmlsoap.org/soap/envelope/}Body")
    return etree.QName(body[0]).namespace if body is not None and len(body) else None


def main():
    if len(sys.argv) != 3:
        print("usage: zeep_client.py <WSDL URL> <endpoint of an unserved class>", file=sys.stderr)
        return 2
    wsdl_url, refused_endpoint = sys.argv[1:]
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

    print(f"{failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
