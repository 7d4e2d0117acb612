#include "request_serializer.h"

#include "diagnostics.h"
#include "encoded_method_reader.h"
#include "module_state.h"
#include "packet.h"
#include "automation_text.h"
#include "date_text.h"
#include "errors.h"
#include "plain_markup.h"
#include "text_conversion.h"
#include "value_text.h"
#include "variant_markup.h"

#include <cstdlib>

namespace quenby::surrogate {

namespace enc = quenby::encoded;

namespace {

// Stricter than a test for failure: a success code such as S_FALSE is refused too, as
// E_UNEXPECTED, since it gives no promise that the element or attribute was inserted.
void CheckOk(HRESULT hr) {
    if (hr != S_OK) throw HResultError(FAILED(hr) ? hr : E_UNEXPECTED);
}

// The string as the value element's CDATA contents, in UTF-8 like the rest of the message.
// A character that XML cannot carry would be lost or refused on the way: the call is refused
// before anything is sent.
std::string StringContents(BSTR b) {
    // By COM convention a null BSTR is the empty string. The length comes from SysStringLen, so an
    // embedded null character is checked like the others and does not end the text early.
    if (!b) return std::string();
    const int length = static_cast<int>(SysStringLen(b));
    if (!IsXmlText(b, static_cast<std::size_t>(length))) throw HResultError(E_INVALIDARG);
    return CdataContents(WideToAnsi(b, length, CP_UTF8));
}

// A first-revision description carries VARIANT_BOOL as its 16-bit integer, as it always
// did; the second, which Callward asks for, as xsd:boolean.
std::string ValueText(const ParameterRecord& r, bool secondRevision) {
    switch (r.typeCode) {
        case enc::kTypeR4:
            return FloatText(r.value.r4);
        case enc::kTypeR8:
            return DoubleText(r.value.r8);
        case enc::kTypeBool:
            if (secondRevision) return BoolText(r.value.i2 != VARIANT_FALSE);
            return IntegerText(r.value.i2);
        case enc::kTypeI2:
        case enc::kTypeUI2:
            return IntegerText(r.value.i2);
        case enc::kTypeI1:
            return IntegerText(r.value.i1);
        case enc::kTypeUI1:
            return IntegerText(r.value.bytes[0]);
        case enc::kTypeI8:
            return Int64Text(r.value.i8);
        case enc::kTypeUI8:
            return UInt64Text(static_cast<uint64_t>(r.value.i8));
        case enc::kTypeCy:
            return CurrencyText(r.value.i8);
        case enc::kTypeDate: {
            std::string text;
            if (!DateText(r.value.r8, text)) throw HResultError(E_INVALIDARG);
            return text;
        }
        case enc::kTypeDecimal: {
            const DECIMAL& d = r.value.decimal;
            if (d.scale > 28) throw HResultError(E_INVALIDARG);
            return DecimalText({(d.sign & DECIMAL_NEG) != 0, d.scale, d.Hi32, d.Lo64});
        }
        default:
            return IntegerText(r.value.i4);
    }
}

// A float or double NaN that plain "NaN" would not give back has its bits beside the text.
void InsertNanBits(Element* element, const ParameterRecord& r) {
    std::string bits;
    if (r.typeCode == enc::kTypeR4)
        bits = FloatNanBits(&r.value.r4);
    else if (r.typeCode == enc::kTypeR8)
        bits = DoubleNanBits(&r.value.r8);
    if (!bits.empty()) CheckOk(element->InsertAttribute(Com, kComBitsAttribute, bits));
}

// The xsi:type of a value element that a pointer's value is written into.
const char* ValueElementType(uint8_t code) {
    switch (code) {
        case enc::kTypeR4:
        case enc::kTypeR8:
            return "number";
        case enc::kTypeBool:
            return "boolean";
        case enc::kTypeI1:
            return "byte";
        case enc::kTypeUI1:
            return "unsignedByte";
        case enc::kTypeI8:
            return "long";
        case enc::kTypeUI8:
            return "unsignedLong";
        case enc::kTypeCy:
        case enc::kTypeDecimal:
            return "decimal";
        case enc::kTypeDate:
            return "dateTime";
        default:
            return "int";
    }
}

// The standard namespace a wire attribute is in, and its local name.
void InsertWireAttribute(EmbeddedElement* element, const WireAttribute& a) {
    NamespaceIndex ns = Xsi;
    const char* local = "type";
    switch (a.name) {
        case WireAttribute::Name::XsiType:
            break;
        case WireAttribute::Name::XsiNil:
            local = "nil";
            break;
        case WireAttribute::Name::ArrayType:
            ns = SoapEnc;
            local = "arrayType";
            break;
        case WireAttribute::Name::ComKind:
            ns = Com;
            local = kComKindAttribute;
            break;
        case WireAttribute::Name::ComLowerBounds:
            ns = Com;
            local = kComLowerBoundsAttribute;
            break;
        case WireAttribute::Name::ComBits:
            ns = Com;
            local = kComBitsAttribute;
            break;
    }
    CheckOk(element->InsertAttribute(ns, local, a.value));
}

// A VARIANT or SAFEARRAY stands in its accessor, typed there as the signature does not type
// it. The first one has the envelope declare the encoding's and XML Schema's prefixes.
void WriteTypedValue(Envelope* envelope, bool& declared, EmbeddedElement* accessor,
                     const ParameterRecord& r) {
    if (!declared) {
        envelope->DeclareStandardNamespace(SoapEnc, 1);
        NamespaceIndex xsd = NoNamespace;
        CheckOk(envelope->InsertNamespace(kXsd1999Uri, kXsdPrefix, &xsd));
        declared = true;
    }
    ValueMarkup markup;
    if (r.typeCode == enc::kTypeVariant)
        Check(VariantMarkup(r.value.variant, markup));
    else
        Check(SafeArrayMarkup(r.value.array, enc::VarTypeOf(r.elementCode), markup));
    for (const WireAttribute& a : markup.attributes) InsertWireAttribute(accessor, a);
    accessor->SetContents(markup.inside);
}

bool IsTypedOnTheWire(uint8_t code) {
    return code == enc::kTypeVariant || code == enc::kTypeSafeArray;
}

}  // namespace

std::string IntegerText(long value) {
    // The longest 32-bit value, "-2147483648", needs 12 bytes with its terminator.
    char buf[16];
    _ltoa(value, buf, 10);
    return buf;
}

// "urn:quotes:1" and "::urn:quotes" both give "urn". A text without a colon is returned whole; an
// empty one, or one of colons only, gives an empty prefix, which EncodeRequest refuses.
std::string NamespacePrefix(const std::string& namespaceText) {
    size_t b = namespaceText.find_first_not_of(':');
    if (b == std::string::npos) return std::string();
    size_t e = namespaceText.find(':', b);
    return namespaceText.substr(b, e == std::string::npos ? std::string::npos : e - b);
}

HRESULT BuildPacketParts(const SerializerTexts& texts, PacketParts& parts, IStream* stream) {
    return Reported(
        "COM error in serialization object while retrieving call information %#08x\n",
        "Unexpected application error in serialization object while retrieving call information\n",
        [&]() -> HRESULT {
            parts.endpointUrl = texts.endpointUrl;
            std::vector<uint8_t> d;
            Check(ReadDescription(stream, d));
            enc::Reader reader(d.data(), d.size());
            enc::MethodHead method;
            if (!reader.Head(method)) throw HResultError(E_INVALIDARG);
            parts.interfaceName = std::move(method.interfaceName);
            parts.methodName = std::move(method.methodName);
            parts.soapAction = texts.iidText + "#" + parts.methodName;
            return S_OK;
        });
}

HRESULT EncodeRequest(const SerializerTexts& texts, const std::string& methodName, CallFrame* frame,
                      HttpPacket* packet, bool* plainMarkup, const std::string& objectId) {
    if (plainMarkup) *plainMarkup = false;
    return Reported(
        "COM error in serialization object while encoding SOAP packet %#08x\n",
        "Unexpected application error in serialization object while encoding SOAP packet\n",
        [&]() -> HRESULT {
            if (!packet || !packet->GetEnvelope()) return E_OUTOFMEMORY;
            if (!frame) return E_POINTER;
            Envelope* envelope = packet->GetEnvelope();
            const std::string prefix = Utf8FromAnsi(NamespacePrefix(texts.namespaceText));
            if (prefix.empty()) throw HResultError(E_UNEXPECTED, "namespace without a prefix");
            const std::string uri = Utf8FromAnsi(texts.iidText + ":" + methodName);
            const std::string method = Utf8FromAnsi(methodName);
            // The values are written so that XML carries them; the names are as given.
            bool plain = IsPlainPrefix(prefix) && IsPlainText(uri) && IsPlainName(method) &&
                         IsPlainText(texts.clsidText);
            NamespaceIndex methodNs = NoNamespace;
            CheckOk(envelope->InsertNamespace(uri, prefix, &methodNs));
            envelope->DeclareStandardNamespace(Xsi, 1);
            envelope->DeclareStandardNamespace(Com, 1);

            Header* header = envelope->GetHeader();
            if (!header) throw HResultError(E_OUTOFMEMORY);
            IndependentElement* clsid = nullptr;
            CheckOk(header->InsertElement("CLSID", Com, &clsid));
            clsid->SetStandardAttribute(Root, 1);
            clsid->SetStandardAttribute(MustUnderstand, 1);
            clsid->SetContents(texts.clsidText);
            if (!objectId.empty()) {
                IndependentElement* object = nullptr;
                CheckOk(header->InsertElement("Object", Com, &object));
                object->SetStandardAttribute(MustUnderstand, 1);
                object->SetContents(objectId);  // letters, digits, . and - only
            }

            Body* body = envelope->GetBody();
            IndependentElement* methodElement = nullptr;
            CheckOk(body->InsertElement(method, methodNs, &methodElement));

            bool typesDeclared = false;
            while (auto r = frame->parameters.TakeFirst()) {
                if (r->direction != Direction::Out) {
                    EmbeddedElement* accessor = nullptr;
                    const std::string name = Utf8FromAnsi(r->name);
                    plain = plain && IsPlainName(name);
                    CheckOk(methodElement->InsertElement(name, NoNamespace, &accessor));
                    if (IsTypedOnTheWire(r->typeCode)) {
                        WriteTypedValue(envelope, typesDeclared, accessor, *r);
                    } else if (r->indirection == 0 && r->typeCode != enc::kTypeBstr) {
                        accessor->SetContents(ValueText(*r, frame->secondRevision));
                        InsertNanBits(accessor, *r);
                    } else {
                        char ref[24];
                        std::snprintf(ref, sizeof(ref), "#ID%03ld", NextId());
                        CheckOk(accessor->InsertAttribute(NoNamespace, "href", ref));
                        IndependentElement* value = nullptr;
                        CheckOk(body->InsertElement(name, methodNs, &value));
                        CheckOk(value->InsertAttribute(NoNamespace, "id", ref + 1));
                        if (r->typeCode == enc::kTypeBstr) {
                            CheckOk(value->InsertAttribute(Xsi, "type", "string"));
                            value->SetContents(StringContents(r->value.bstr), true);
                        } else {
                            CheckOk(
                                value->InsertAttribute(Xsi, "type", ValueElementType(r->typeCode)));
                            InsertNanBits(value, *r);
                            value->SetContents(ValueText(*r, frame->secondRevision));
                        }
                    }
                }
                if (r->direction == Direction::Out || r->direction == Direction::InOut) {
                    if (!frame->outParameters.Append(std::move(r)))
                        throw HResultError(E_INVALIDARG);
                }
            }
            if (plainMarkup) *plainMarkup = plain;
            return S_OK;
        });
}

}  // namespace quenby::surrogate
