// What the wire form of an array costs each side of a call: 1,000 doubles and 16 mixed
// VARIANTs written as markup, loaded by the DOM and read back.
#include "com_owners.h"
#include "microseconds_each.h"
#include "value_text.h"
#include "variant_markup.h"
#include "variant_reader.h"
#include "xml_dom.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace quenby;

int main() {
    ComInit com(COINIT_MULTITHREADED);
    SAFEARRAYBOUND bound = {1000, 0};
    SAFEARRAY* doubles = SafeArrayCreate(VT_R8, 1, &bound);
    double* data = nullptr;
    SafeArrayAccessData(doubles, reinterpret_cast<void**>(&data));
    for (int i = 0; i < 1000; ++i) data[i] = i * 0.5 + 0.25;
    SafeArrayUnaccessData(doubles);

    ValueMarkup markup;
    std::string text;
    const double write = MicrosecondsEach(2000, [&] {
        SafeArrayMarkup(doubles, VT_R8, markup);
        text = ElementMarkup("a", markup);
    });
    const double doubleText = MicrosecondsEach(200000, [&] { DoubleText(123.75); });
    const double readNumber = MicrosecondsEach(200000, [&] { TextToDouble("123.75"); });
    const std::string whole =
        "<r xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">" +
        text + "</r>";
    ComPtr<IXMLDOMDocument> doc = xml::NewDocument();
    const double load = MicrosecondsEach(2000, [&] { xml::LoadUtf8Text(doc.Get(), whole); });
    ComPtr<IXMLDOMNode> node = xml::FirstChild(xml::DocumentElement(doc.Get()).Get());
    const double read = MicrosecondsEach(2000, [&] {
        SAFEARRAY* back = nullptr;
        xml::ReadSafeArray(node.Get(), VT_R8, &back);
        SafeArrayDestroy(back);
    });
    std::vector<ComPtr<IXMLDOMNode>> items;
    const double walk = MicrosecondsEach(2000, [&] {
        items.clear();
        for (ComPtr<IXMLDOMNode> c = xml::FirstChild(node.Get()); c; c = xml::NextSibling(c.Get()))
            if (xml::IsElement(c.Get())) items.push_back(c);
    });
    const double typed = MicrosecondsEach(2000, [&] {
        for (auto& i : items) xml::TypedValue(i.Get());
    });
    const double plain = MicrosecondsEach(2000, [&] {
        for (auto& i : items) xml::Text(i.Get());
    });
    const double markupBack = MicrosecondsEach(2000, [&] { xml::Xml(node.Get()); });
    std::printf("1,000 doubles: %zu bytes\n", text.size());
    std::printf("  their markup from the DOM %6.1f us\n", markupBack);
    std::printf("  their items walked     %9.1f us\n", walk);
    std::printf("  their typed values     %9.1f us\n", typed);
    std::printf("  their texts            %9.1f us\n", plain);
    std::printf("  written as markup      %9.1f us\n", write);
    std::printf("  loaded by the DOM      %9.1f us\n", load);
    std::printf("  read from the DOM      %9.1f us\n", read);
    std::printf("one double written        %9.2f us\n", doubleText);
    std::printf("one double read           %9.2f us\n", readNumber);
    SafeArrayDestroy(doubles);
    return 0;
}
