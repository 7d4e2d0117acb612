// The wire form of VARIANT and SAFEARRAY: the texts the writer gives, and what the reader
// makes of them and of the forms SOAP libraries write, through the platform's DOM.
#include "com_owners.h"
#include "variant_markup.h"
#include "variant_reader.h"
#include "xml_dom.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quenby;

namespace {

// Builds VARIANTs by hand and compares their markup character by character, then feeds markup to
// the reader and compares type, bounds and values, so a mistake shared by writer and reader cannot
// cancel itself out. The writing tests go through Written; the reading tests go through Load,
// which wraps a fragment in a root that declares its prefixes. COM is initialized by a fixture
// member, which outlives the documents and variants local to a test body. Arrays and strings are
// owned by the variant that holds them and end with VariantClear, while a bare SAFEARRAY is
// destroyed by the test.
class VariantWire : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on to create a
    // document without COM.
    void SetUp() override { ASSERT_HRESULT_SUCCEEDED(com_.hr()); }
    ComInit com_;
};

// The writer's texts use these prefixes without declaring them, so a fragment parses only inside a
// root that does.
const std::string kDeclarations =
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
    " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
    " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\""
    " xmlns:COM=\"urn:schemas-quenby-com:COM\"";

// The element `text` as the only child of a root that declares the prefixes given.
ComPtr<IXMLDOMNode> Load(ComPtr<IXMLDOMDocument>& doc, const std::string& text,
                         const std::string& declarations = kDeclarations) {
    // The document goes into the caller's variable, which keeps it held while the returned node is
    // in use.
    doc = xml::NewDocument();
    const std::string whole = "<r" + declarations + ">" + text + "</r>";
    // Null means the test's own text did not parse. Callers assert on it, so a refusal seen later
    // comes from the reader and not from the parser.
    if (!xml::LoadUtf8Text(doc.Get(), whole)) return nullptr;
    return xml::FirstChild(xml::DocumentElement(doc.Get()).Get());
}

VARIANT Of(VARTYPE vt) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    return v;
}

// A 2x3 array of longs from the given lower bounds whose element (i, j) is 10 * i + j,
// counted from the bounds.
SAFEARRAY* TwoByThree(LONG lower1, LONG lower2) {
    // A bound is the element count first, then the lower bound. With lower bounds 1 and -2 the
    // indices run 1..2 and -2..0.
    SAFEARRAYBOUND bounds[] = {{2, lower1}, {3, lower2}};
    SAFEARRAY* a = SafeArrayCreate(VT_I4, 2, bounds);
    for (LONG i = 0; i < 2; ++i)
        for (LONG j = 0; j < 3; ++j) {
            // The indices stand in the order of the bounds. With lower bounds 1 and -2, i = 1 and
            // j = 2 store 12 at [2, 0].
            LONG at[] = {lower1 + i, lower2 + j};
            LONG value = 10 * i + j;
            SafeArrayPutElement(a, at, &value);
        }
    // The caller owns the array; the tests put it in a VT_ARRAY variant, whose VariantClear
    // destroys it.
    return a;
}

std::string Written(const VARIANT& v) {
    ValueMarkup m;
    const HRESULT hr = VariantMarkup(v, m);
    // A failure becomes a text no case expects, so it shows up in the same comparison as wrong
    // markup.
    return FAILED(hr) ? "failed" : ElementMarkup("v", m);
}

TEST_F(VariantWire, EachKindIsWrittenWithItsXmlSchemaTypeAndTheComKindWhereItIsAmbiguous) {
    // Where two kinds share a schema type, one goes unmarked and the other carries its VARTYPE
    // number in COM:vt. Plain xsd:int is VT_I4, so VT_INT adds 22 and VT_ERROR adds 10; plain
    // xsd:decimal is VT_DECIMAL, so VT_CY adds 6.
    struct Case {
        VARIANT v;
        const char* text;
    } cases[] = {
        {Of(VT_EMPTY), "<v />"},
        {Of(VT_NULL), "<v xsi:nil=\"true\" />"},
        {[] {
             VARIANT v = Of(VT_I4);
             v.lVal = -5;
             return v;
         }(),
         "<v xsi:type=\"xsd:int\">-5</v>"},
        {[] {
             VARIANT v = Of(VT_INT);
             v.intVal = 7;
             return v;
         }(),
         "<v xsi:type=\"xsd:int\" COM:vt=\"22\">7</v>"},
        {[] {
             VARIANT v = Of(VT_UINT);
             v.uintVal = 4294967295u;
             return v;
         }(),
         "<v xsi:type=\"xsd:unsignedInt\" COM:vt=\"23\">4294967295</v>"},
        {[] {
             VARIANT v = Of(VT_UI4);
             v.ulVal = 4294967295u;
             return v;
         }(),
         "<v xsi:type=\"xsd:unsignedInt\">4294967295</v>"},
        {[] {
             VARIANT v = Of(VT_ERROR);
             // The code is 0x80020004, which read as a signed 32-bit number is -2147352572.
             v.scode = DISP_E_PARAMNOTFOUND;
             return v;
         }(),
         "<v xsi:type=\"xsd:int\" COM:vt=\"10\">-2147352572</v>"},
        {[] {
             VARIANT v = Of(VT_CY);
             // Currency counts ten-thousandths: 15000 / 10000 is 1.5, written without trailing
             // zeros.
             v.cyVal.int64 = 15000;
             return v;
         }(),
         "<v xsi:type=\"xsd:decimal\" COM:vt=\"6\">1.5</v>"},
        {[] {
             VARIANT v = Of(VT_BOOL);
             v.boolVal = VARIANT_TRUE;
             return v;
         }(),
         "<v xsi:type=\"xsd:boolean\">true</v>"},
        {[] {
             VARIANT v = Of(VT_I1);
             v.cVal = -1;
             return v;
         }(),
         "<v xsi:type=\"xsd:byte\">-1</v>"},
        {[] {
             VARIANT v = Of(VT_UI1);
             v.bVal = 255;
             return v;
         }(),
         "<v xsi:type=\"xsd:unsignedByte\">255</v>"},
        {[] {
             VARIANT v = Of(VT_I2);
             v.iVal = -2;
             return v;
         }(),
         "<v xsi:type=\"xsd:short\">-2</v>"},
        {[] {
             VARIANT v = Of(VT_UI2);
             v.uiVal = 65535;
             return v;
         }(),
         "<v xsi:type=\"xsd:unsignedShort\">65535</v>"},
        {[] {
             VARIANT v = Of(VT_UI8);
             v.ullVal = ~0ULL;
             return v;
         }(),
         "<v xsi:type=\"xsd:unsignedLong\">18446744073709551615</v>"},
        {[] {
             VARIANT v = Of(VT_R4);
             v.fltVal = 0.5f;
             return v;
         }(),
         "<v xsi:type=\"xsd:float\">0.5</v>"},
        {[] {
             VARIANT v = Of(VT_DATE);
             // In a negative date the whole part counts days back from 1899-12-30 and the fraction
             // still runs forward from midnight. So -1.25 is one day back, the 29th, plus a
             // quarter of a day, 06:00, and not 18:00 on the 28th.
             v.date = -1.25;
             return v;
         }(),
         "<v xsi:type=\"xsd:dateTime\">1899-12-29T06:00:00</v>"},
        {[] {
             VARIANT v = Of(VT_BSTR);
             v.bstrVal = SysAllocString(L"a<b&c");
             return v;
         }(),
         "<v xsi:type=\"xsd:string\">a&lt;b&amp;c</v>"},
        {[] {
             VARIANT v;
             VariantInit(&v);
             // 150 at scale 2 is 1.50. The scale is part of a decimal's value, so the last zero is
             // written here, unlike in the currency case.
             v.decVal.scale = 2;
             v.decVal.Lo64 = 150;
             // A DECIMAL covers the whole VARIANT and its reserved first word is vt, so the type
             // is set after the number.
             v.vt = VT_DECIMAL;
             return v;
         }(),
         "<v xsi:type=\"xsd:decimal\">1.50</v>"},
    };
    // The table is not const because VariantClear writes to the variant; it frees the string the
    // BSTR case allocated.
    for (Case& c : cases) {
        EXPECT_EQ(c.text, Written(c.v));
        VariantClear(&c.v);
    }
}

TEST_F(VariantWire, AnArraysItemsComeLastIndexFastestWithItsBoundsBesideThem) {
    VARIANT v = Of(VT_ARRAY | VT_I4);
    // The values show the order. A SAFEARRAY keeps its first index fastest in memory, so copying
    // the data straight through would give 0, 10, 1, 11, 2, 12 in place of 0, 1, 2, 10, 11, 12.
    v.parray = TwoByThree(0, 0);
    EXPECT_EQ(
        "<v xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:int[2,3]\"><item>0</item>"
        "<item>1</item><item>2</item><item>10</item><item>11</item><item>12</item></v>",
        Written(v));
    VariantClear(&v);
    v = Of(VT_ARRAY | VT_I4);
    // Bounds other than zero add COM:lowerBounds, one number for each dimension; the zero bounds
    // above leave the attribute out. The items and their order do not change.
    v.parray = TwoByThree(1, -2);
    EXPECT_EQ(
        "<v xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:int[2,3]\" "
        "COM:lowerBounds=\"1,-2\"><item>0</item><item>1</item><item>2</item><item>10</item>"
        "<item>11</item><item>12</item></v>",
        Written(v));
    VariantClear(&v);

    // An array without elements is still an array: it keeps its type and a size of 0, unlike the
    // null array below.
    SAFEARRAYBOUND none = {0, 0};
    v = Of(VT_ARRAY | VT_R8);
    v.parray = SafeArrayCreate(VT_R8, 1, &none);
    EXPECT_EQ("<v xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:double[0]\" />", Written(v));
    VariantClear(&v);
    v = Of(VT_ARRAY | VT_CY);  // a null array keeps its kind
    // Without the 6 this would name a null array of VT_DECIMAL, the kind that plain xsd:decimal
    // stands for.
    EXPECT_EQ("<v COM:vt=\"6\" xsi:nil=\"true\" SOAP-ENC:arrayType=\"xsd:decimal[]\" />",
              Written(v));

    SAFEARRAYBOUND one = {1, 0};
    v = Of(VT_ARRAY | VT_VARIANT);
    v.parray = SafeArrayCreate(VT_VARIANT, 1, &one);
    LONG zero = 0;
    VARIANT* item = nullptr;
    // The pointer leads into the array's own storage, so setting vt changes the element in place.
    // It is valid only until the array is destroyed.
    SafeArrayPtrOfIndex(v.parray, &zero, reinterpret_cast<void**>(&item));
    item->vt = VT_NULL;
    EXPECT_EQ(
        "<v xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:anyType[1]\">"
        "<item xsi:nil=\"true\" /></v>",
        Written(v));
    VariantClear(&v);
}

TEST_F(VariantWire, TheReaderPlacesEachItemAtItsIndices) {
    ComPtr<IXMLDOMDocument> doc;
    // The line breaks between the items must not count as items, or the later values would shift.
    auto node = Load(doc,
                     "<v xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:int[2,3]\" "
                     "COM:lowerBounds=\"1,-2\">\n <item>0</item><item>1</item><item>2</item>"
                     "<item>10</item>\n<item>11</item><item>12</item></v>");
    ASSERT_TRUE(node);
    VARIANT v;
    VariantInit(&v);
    ASSERT_EQ(S_OK, xml::ReadVariant(node.Get(), &v));
    ASSERT_EQ(VT_ARRAY | VT_I4, v.vt);
    ASSERT_EQ(2u, SafeArrayGetDim(v.parray));
    for (LONG i = 0; i < 2; ++i)
        for (LONG j = 0; j < 3; ++j) {
            // The fifth item, 11, belongs to i = 1 and j = 1 and so must be found at [2, -1].
            LONG at[] = {1 + i, -2 + j};
            // No element holds -1, so a value that was not fetched cannot pass for the 0 at the
            // first place.
            LONG value = -1;
            ASSERT_EQ(S_OK, SafeArrayGetElement(v.parray, at, &value));
            EXPECT_EQ(10 * i + j, value) << i << "," << j;
        }
    LONG bound = 0;
    // Dimensions are numbered from 1. The second starts at -2 and has 3 elements, so it ends at 0.
    SafeArrayGetUBound(v.parray, 2, &bound);
    EXPECT_EQ(0, bound);
    VariantClear(&v);
}

// What SOAP libraries write: their own prefixes, the types alone, no COM kinds.
TEST_F(VariantWire, ForeignFormsAreReadAsTheKindTheirTypeNames) {
    // These are the namespaces of kDeclarations under other prefixes, so a reader that compared
    // prefixes instead of namespaces would fail here.
    const std::string declarations =
        " xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\""
        " xmlns:xs=\"http://www.w3.org/2001/XMLSchema\""
        " xmlns:enc=\"http://schemas.xmlsoap.org/soap/encoding/\"";
    // Without a type, text makes a string and an empty element makes VT_EMPTY, while an empty
    // element typed as a string is an empty string.
    struct Case {
        const char* text;
        VARTYPE vt;
        const wchar_t* asText;  // the value changed to a string, or null
    } cases[] = {
        {"<v i:type=\"xs:string\">hi there</v>", VT_BSTR, L"hi there"},
        {"<v i:type=\"xs:string\"/>", VT_BSTR, L""},
        {"<v i:type=\"xs:int\"> -3 </v>", VT_I4, L"-3"},
        {"<v i:type=\"xs:double\">2.5E3</v>", VT_R8, L"2500"},
        {"<v i:type=\"xs:boolean\">1</v>", VT_BOOL, L"-1"},
        {"<v i:type=\"xs:long\">-9223372036854775808</v>", VT_I8, L"-9223372036854775808"},
        {"<v i:type=\"xs:decimal\">-0.5</v>", VT_DECIMAL, L"-0.5"},
        {"<v i:type=\"xs:unsignedByte\">200</v>", VT_UI1, L"200"},
        {"<v i:nil=\"true\"/>", VT_NULL, nullptr},
        {"<v>untyped</v>", VT_BSTR, L"untyped"},
        {"<v/>", VT_EMPTY, nullptr},
        {"<v i:type=\"enc:Array\" enc:arrayType=\"xs:string[2]\"><a>x</a><b>y</b></v>",
         VT_ARRAY | VT_BSTR, nullptr},
        {"<v i:type=\"enc:Array\" enc:arrayType=\"xs:anyType[2]\"><a i:type=\"xs:int\">1</a>"
         "<b i:type=\"xs:string\">y</b></v>",
         VT_ARRAY | VT_VARIANT, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ComPtr<IXMLDOMDocument> doc;
        auto node = Load(doc, c.text, declarations);
        ASSERT_TRUE(node);
        VARIANT v;
        VariantInit(&v);
        ASSERT_EQ(S_OK, xml::ReadVariant(node.Get(), &v));
        EXPECT_EQ(c.vt, v.vt);
        if (c.asText) {
            VARIANT s;
            VariantInit(&s);
            // The invariant locale keeps the decimal point the same on any machine. Without the
            // flag for boolean words, true converts to its number, hence the -1 expected above.
            ASSERT_EQ(S_OK, VariantChangeTypeEx(&s, &v, LOCALE_INVARIANT, 0, VT_BSTR));
            EXPECT_EQ(std::wstring(c.asText), std::wstring(s.bstrVal, SysStringLen(s.bstrVal)));
            VariantClear(&s);
        }
        VariantClear(&v);
    }
}

TEST_F(VariantWire, FormsTheBridgeDoesNotReadAreRefused) {
    // Among these are fewer items than the declared size, an array of arrays, two lower bounds for
    // one dimension, and a bad item that must fail the whole array. The 100000 x 100000 x 100000
    // case asks for 10^15 elements, more than 32 bits can count, and must be refused as a bad
    // argument, not as a failed allocation.
    const char* cases[] = {
        "<v xsi:type=\"xsd:QName\">a:b</v>",
        "<v xsi:type=\"xsd:int\" COM:vt=\"6\">1</v>",  // a COM kind the type does not name
        "<v xsi:type=\"xsd:decimal\">1e5</v>",
        "<v xsi:type=\"xsd:dateTime\">yesterday</v>",
        "<v><child/></v>",
        "<v xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:int[3]\"><item>1</item></v>",
        "<v xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:int[][1]\"><item/></v>",
        "<v xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:int[1]\" "
        "COM:lowerBounds=\"1,2\"><item>1</item></v>",
        "<v xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:int[100000,100000,100000]\"/>",
        "<v xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:anyType[1]\">"
        "<item xsi:type=\"xsd:float\">x</item><item/></v>",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        ComPtr<IXMLDOMDocument> doc;
        auto node = Load(doc, text);
        ASSERT_TRUE(node);
        VARIANT v;
        VariantInit(&v);
        EXPECT_EQ(E_INVALIDARG, xml::ReadVariant(node.Get(), &v));
        // A refused value leaves nothing behind, not even the part of an array read before the bad
        // item, so there is nothing to clear.
        EXPECT_EQ(VT_EMPTY, v.vt);
    }
}

TEST_F(VariantWire, ASafeArrayParameterIsReadAsItsDeclaredKindAndNilAsTheNullArray) {
    ComPtr<IXMLDOMDocument> doc;
    auto node = Load(doc,
                     "<a xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:int[2]\">"
                     "<item>3</item><item>4.5</item></a>");
    SAFEARRAY* array = nullptr;
    // The kind asked for wins over the markup's arrayType: read as xsd:int, the 4.5 would not fit.
    ASSERT_EQ(S_OK, xml::ReadSafeArray(node.Get(), VT_R8, &array));
    VARTYPE vt = VT_EMPTY;
    SafeArrayGetVartype(array, &vt);
    EXPECT_EQ(VT_R8, vt);
    LONG at = 1;
    double value = 0;
    SafeArrayGetElement(array, &at, &value);
    EXPECT_EQ(4.5, value);
    SafeArrayDestroy(array);

    node = Load(doc, "<a xsi:nil=\"true\"/>");
    // A pointer that is not null shows that the reader itself stores the null. It must overwrite
    // this value without following it.
    array = reinterpret_cast<SAFEARRAY*>(1);
    ASSERT_EQ(S_OK, xml::ReadSafeArray(node.Get(), VT_BSTR, &array));
    EXPECT_EQ(nullptr, array);
    node = Load(doc, "<a>1</a>");
    // Plain text is not taken for an array of one element.
    EXPECT_EQ(E_INVALIDARG, xml::ReadSafeArray(node.Get(), VT_I4, &array));

    // Items without an arrayType, as a SOAP library sends a list the signature types.
    node = Load(doc, "<a><item xsi:type=\"xsd:double\">1.5</item> <item>-2</item></a>");
    // The items alone give the size: two of them make one dimension with upper bound 1. The blank
    // between them does not count, and the untyped -2 is read as the kind asked for.
    ASSERT_EQ(S_OK, xml::ReadSafeArray(node.Get(), VT_R8, &array));
    ASSERT_EQ(1u, SafeArrayGetDim(array));
    LONG upper = -1;
    SafeArrayGetUBound(array, 1, &upper);
    EXPECT_EQ(1, upper);
    SafeArrayGetElement(array, &at, &value);
    EXPECT_EQ(-2.0, value);
    SafeArrayDestroy(array);
}

}  // namespace
