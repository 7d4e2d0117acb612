// GET ?wsdl: the document's operations, parts and types against what the extension calls,
// and the requests that get no document.
#include "encode_tlb.h"
#include "encode_vtable.h"
#include "operation_name.h"
#include "type_info.h"
#include "interface_description.h"
#include "method_description.h"
#include "served_slot.h"
#include "wsdl_document.h"
#include "wsdl_machine.h"
#include "com_owners.h"
#include "memory_stream.h"
#include "text_conversion.h"
#include "type_description.h"

#include <set>

using namespace quenby;
using namespace quenby::test;

namespace {

using Parts = std::vector<WsdlPart>;

// The interface's IID as a URI, which SOAP stacks that check namespace names accept.
const char kShapesNamespace[] = "urn:uuid:6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1A01";

// Checks the service description from two sides: the document parsed from a GET response, and
// DescribeInterface called directly on a type library. Expected operations are either written out
// by hand, with these helpers for the parts, or worked out from the encoder's description of each
// function. ExpectDocument checks the response around a document before parsing it, while the
// refusal tests look at the raw result of Get. Lists are compared as vectors, so the order of
// operations and parts counts too.
WsdlPart Int(const char* name) { return {name, "xsd:int"}; }
WsdlPart Short(const char* name) { return {name, "xsd:short"}; }
WsdlPart Float(const char* name) { return {name, "xsd:float"}; }
WsdlPart String(const char* name) { return {name, "xsd:string"}; }

// Uses EXPECT throughout because the ASSERT macros need a function that returns void. After a
// failure the caller therefore still gets a document and goes on with it.
WsdlDocument ExpectDocument(const ExtensionResult& r) {
    EXPECT_EQ(static_cast<DWORD>(HSE_STATUS_SUCCESS), r.status);
    EXPECT_EQ("200 OK", r.httpStatus);
    // The length is counted from the bytes actually written, so a header that disagrees with the
    // body fails here.
    EXPECT_EQ("Content-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                  std::to_string(r.written.size()) + "\r\n\r\n",
              r.header);
    WsdlDocument d = ReadWsdl(r.written);
    EXPECT_TRUE(d.parsed) << r.written;
    return d;
}

// Keeps the order of the document, so a comparison with these names also checks the order.
std::vector<std::string> Names(const WsdlDocument& d) {
    std::vector<std::string> names;
    for (const WsdlOperation& op : d.operations) names.push_back(op.name);
    return names;
}

}  // namespace

TEST_F(WsdlMachine, ListsTheCallableMethodsWithTheirParts) {
    ExtensionResult r = Get(std::string("wsdl&class=") + kShapes);
    WsdlDocument d = ExpectDocument(r);
    EXPECT_EQ(kShapesNamespace, d.targetNamespace);
    EXPECT_NE(std::string::npos,
              r.written.find(std::string(" xmlns:tns=\"") + kShapesNamespace + "\""));
    // The platform's DOM does not hand out declarations as attributes.
    EXPECT_NE(std::string::npos, r.written.find(" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""));
    EXPECT_EQ("IShapes", d.portType);
    EXPECT_EQ("rpc", d.bindingStyle);
    EXPECT_EQ("http://schemas.xmlsoap.org/soap/http", d.bindingTransport);
    // Where a SOAP stack posts: the URL asked, with the class in its query.
    EXPECT_EQ("http://server.test:8080/Shapes?class=%7B6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1A03%7D",
              d.location);

    struct Expected {
        const char* name;
        Parts input;
        Parts output;
    } expected[] = {
        // Outputs are by reference; "return" is the HRESULT; in/out parameters are in both.
        {"OutFirst", {Int("a"), Int("b")}, {Int("return"), Int("total")}},
        {"Undirected", {Int("a")}, {Int("return"), Int("twice")}},
        {"Tally", {String("text"), Int("counter")}, {Int("return"), Int("counter"), Int("length")}},
        {"Strings",
         {String("s"), String("both")},
         {Int("return"), String("both"), String("echoed"), String("none")}},
        {"Numbers",
         {Float("f"), Short("s"), Int("i")},
         {Int("return"), Float("f2"), Short("s2"), Int("i2")}},
        {"Nothing", {}, {Int("return")}},
        {"TakesDouble", {{"d", "xsd:double"}}, {Int("return")}},
        // left out while a VARIANT_BOOL was no kind the extension converted
        {"TakesBool", {{"b", "xsd:boolean"}}, {Int("return")}},
        // TakesUnknown: an interface pointer is no kind the bridge carries.
        {"Defaults", {Int("a"), Int("b"), String("s")}, {Int("return"), String("seen")}},
    };
    ASSERT_EQ(std::size(expected), d.operations.size()) << testing::PrintToString(Names(d));
    const std::vector<std::string> body = {"encoded", kShapesNamespace,
                                           "http://schemas.xmlsoap.org/soap/encoding/"};
    for (std::size_t i = 0; i < d.operations.size(); ++i) {
        const WsdlOperation& op = d.operations[i];
        SCOPED_TRACE(op.name);
        EXPECT_EQ(expected[i].name, op.name);
        EXPECT_EQ(expected[i].input, op.input);
        EXPECT_EQ(expected[i].output, op.output);
        EXPECT_EQ(std::string(kIShapes) + "#" + expected[i].name, op.soapAction);
        EXPECT_EQ("rpc", op.style);
        EXPECT_EQ(body, op.inputBody);
        EXPECT_EQ(body, op.outputBody);
    }
}

// A request naming a property itself reaches the getter the encoder finds for it, and no
// other accessor. Refused until the slot rule knew the getter by that name.
TEST(ServedSlot, APropertysOwnNameReachesItsGetterOnly) {
    ComInit com;
    ComPtr<ITypeLib> typeLib;
    ASSERT_EQ(S_OK, LoadTypeLib(BinPath(L"wsdl_kinds.tlb").c_str(), typeLib.Put()));
    IID iid;
    ASSERT_EQ(S_OK, IIDFromString(L"{3A8E5D20-61B4-4C7F-8E2D-5B19C0A7F002}", &iid));
    std::vector<VtableMethod> methods;
    ASSERT_EQ(S_OK, ReachableMethods(typeLib.Get(), iid, methods));
    long getter = -1, putter = -1;
    for (const VtableMethod& m : methods) {
        FuncDesc f(m.declaredBy.Get(), m.index);
        Bstr name;
        ASSERT_EQ(S_OK,
                  m.declaredBy->GetDocumentation(f->memid, name.Put(), nullptr, nullptr, nullptr));
        if (name.Str() != L"Level") continue;
        (f->invkind == INVOKE_PROPERTYGET ? getter : putter) = m.slot;
    }
    ASSERT_GE(getter, 0);
    ASSERT_GE(putter, 0);
    struct Case {
        long slot;
        const wchar_t* name;
        bool served;
    } cases[] = {
        {getter, L"get_Level", true}, {getter, L"LEVEL", true},      {putter, L"put_Level", true},
        {putter, L"Level", false},    {getter, L"put_Level", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.served, wsdl::IsServedSlot(typeLib.Get(), iid, c.slot, c.name, 1))
            << c.slot << " " << WideToAnsi(c.name);
}

// A dispinterface without a vtable of its own: its members, properties' accessors included,
// as Portico invokes them, the result of each as its last output.
TEST_F(WsdlMachine, ListsADispinterfacesMembersAsOperations) {
    WsdlDocument d = ExpectDocument(Get(std::string("wsdl&class=") + kTally));
    EXPECT_EQ("DTally", d.portType);
    // the type library keeps no name for a put's value
    const WsdlPart dbl{"rhs", "xsd:double"};
    struct Expected {
        const char* name;
        Parts input;
        Parts output;
    } expected[] = {
        {"get_Level", {}, {Int("return"), Int("retval")}},
        {"put_Level", {Int("rhs")}, {Int("return")}},
        // Label is read-only: no put
        {"get_Label", {}, {Int("return"), String("retval")}},
        {"Add", {Int("a"), Short("b"), Int("total")}, {Int("return"), Int("total"), Int("retval")}},
        {"Fail", {String("why")}, {Int("return")}},
        {"get_Scale", {}, {Int("return"), {"retval", "xsd:double"}}},
        {"put_Scale", {dbl}, {Int("return")}},
        // Pointer: an interface pointer is no kind the bridge carries.
        {"Times", {Int("a"), Int("n")}, {Int("return"), Int("retval")}},
    };
    ASSERT_EQ(std::size(expected), d.operations.size()) << testing::PrintToString(Names(d));
    for (std::size_t i = 0; i < d.operations.size(); ++i) {
        const WsdlOperation& op = d.operations[i];
        SCOPED_TRACE(op.name);
        EXPECT_EQ(expected[i].name, op.name);
        EXPECT_EQ(expected[i].input, op.input);
        EXPECT_EQ(expected[i].output, op.output);
        EXPECT_EQ(std::string(kDTally) + "#" + expected[i].name, op.soapAction);
    }
}

// The document and the extension's own reading of the encoder's description agree on every
// method of every sample interface: listed exactly when the extension would call it, with
// the type of each kind it converts.
TEST_F(WsdlMachine, ListsExactlyWhatTheExtensionCalls) {
    struct Served {
        const char* clsid;
        const char* iid;
        std::wstring typeLibrary;
    } interfaces[] = {
        {kShapes, kIShapes, FixtureTypeLibrary()},
        {kCalculator, kICalculator, BinPath(L"SampleObjects.dll")},
        {kCalculator, kIStatistics, BinPath(L"SampleObjects.dll")},
        {kGreeter, kIGreeter, BinPath(L"SampleObjects.dll")},
        {kShapes, "{3A8E5D20-61B4-4C7F-8E2D-5B19C0A7F002}", BinPath(L"wsdl_kinds.tlb")},
        // a dual interface and one derived from another of its library
        {kShapes, "{6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1A04}", FixtureTypeLibrary()},
        {kShapes, "{6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1A06}", FixtureTypeLibrary()}};
    ComPtr<IEncodeVtable> encoder;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Quillery, nullptr, CLSCTX_ALL, __uuidof(IEncodeVtable),
                                     encoder.PutVoid()));
    auto typeOf = [](extension::ArgumentKind k) -> std::string {
        switch (k) {
            case extension::ArgumentKind::Short:
            case extension::ArgumentKind::UShort:
                return "short";
            case extension::ArgumentKind::Int:
            case extension::ArgumentKind::UInt:
            case extension::ArgumentKind::Long:
            case extension::ArgumentKind::ULong:
                return "int";
            case extension::ArgumentKind::Float:
                return "float";
            case extension::ArgumentKind::Double:
                return "double";
            case extension::ArgumentKind::String:
                return "string";
            case extension::ArgumentKind::Bool:
                return "boolean";
            case extension::ArgumentKind::Char:
                return "byte";
            case extension::ArgumentKind::UChar:
                return "unsignedByte";
            case extension::ArgumentKind::Hyper:
                return "long";
            case extension::ArgumentKind::UHyper:
                return "unsignedLong";
            case extension::ArgumentKind::Currency:
            case extension::ArgumentKind::Decimal:
                return "decimal";
            case extension::ArgumentKind::Error:
                return "int";
            default:
                return "?";
        }
    };
    for (const Served& s : interfaces) {
        SCOPED_TRACE(s.iid);
        ComPtr<ITypeLib> typeLib;
        ASSERT_EQ(S_OK, LoadTypeLib(s.typeLibrary.c_str(), typeLib.Put()));
        IID iid;
        ASSERT_EQ(S_OK, IIDFromString(AnsiToWide(s.iid).c_str(), &iid));
        std::vector<VtableMethod> methods;
        ASSERT_EQ(S_OK, ReachableMethods(typeLib.Get(), iid, methods));

        // What the extension calls, method by method, as it finds a requested operation.
        std::vector<std::string> expected;
        std::set<long> slots;
        Bstr iidText = Bstr::FromAnsi(s.iid);
        for (const VtableMethod& m : methods) {
            FuncDesc desc;
            ASSERT_EQ(S_OK, desc.Fetch(m.declaredBy.Get(), m.index));
            Bstr member;
            ASSERT_EQ(S_OK, m.declaredBy->GetDocumentation(desc->memid, member.Put(), nullptr,
                                                           nullptr, nullptr));
            Bstr name(OperationName(desc->invkind, member.Get()));
            desc.Reset();
            ComPtr<IStream> stream;
            ASSERT_NO_THROW(stream = NewMemoryStream());
            long slot = -1, stack = -1;
            if (encoder->EncodeOperation(typeLib.Get(), iidText.Get(), name.Get(), &slot, &stack,
                                         stream.Get()) != S_OK ||
                !slots.insert(slot).second)
                continue;
            std::vector<std::uint8_t> bytes;
            ASSERT_NO_THROW(bytes = MemoryStreamBytes(stream.Get()));
            extension::MethodDescription method;
            if (!extension::ParseMethodDescription(bytes.data(), bytes.size(), method) ||
                !wsdl::IsServedSlot(typeLib.Get(), iid, slot, name.Get(),
                                    method.parameters.size()) ||
                !extension::IsServableSignature(method))
                continue;
            // Its request carries the In and InOut values; its response "return" and the
            // Out and InOut ones.
            std::string in, out = " return:int";
            for (const auto& r : method.parameters) {
                const std::string part = " " + r.name + ":" + typeOf(r.kind);
                if (r.direction != extension::Direction::Out) in += part;
                if (r.direction != extension::Direction::In) out += part;
            }
            expected.push_back(method.methodName + " (" + in + " ) (" + out + " )");
        }

        wsdl::ServiceDescription d;
        ASSERT_EQ(S_OK,
                  wsdl::DescribeInterface(typeLib.Get(), AnsiToWide(s.clsid), iidText.Str(), d));
        std::vector<std::string> listed;
        for (const wsdl::ServiceOperation& op : d.operations) {
            std::string in, out;
            for (const auto& p : op.input) in += " " + WideToAnsi(p.name) + ":" + p.schemaType;
            for (const auto& p : op.output) out += " " + WideToAnsi(p.name) + ":" + p.schemaType;
            listed.push_back(WideToAnsi(op.name) + " (" + in + " ) (" + out + " )");
        }
        EXPECT_EQ(expected, listed);
    }
}

// Of every kind the encoder describes, those the extension converts; a name it reaches once.
TEST_F(WsdlMachine, ListsTheKindsTheExtensionConverts) {
    ComPtr<ITypeLib> typeLib;
    ASSERT_EQ(S_OK, LoadTypeLib(BinPath(L"wsdl_kinds.tlb").c_str(), typeLib.Put()));
    wsdl::ServiceDescription d;
    ASSERT_EQ(S_OK, wsdl::DescribeInterface(typeLib.Get(), AnsiToWide(kShapes),
                                            L"{3A8E5D20-61B4-4C7F-8E2D-5B19C0A7F002}", d));
    EXPECT_EQ(L"IKinds", d.interfaceName);
    std::vector<std::string> names;
    for (const wsdl::ServiceOperation& op : d.operations) names.push_back(WideToAnsi(op.name));
    const std::vector<std::string> expected = {
        "InShort",     "InLong",      "InInt",          "InFloat",   "InDouble",   "InString",
        "InBool",      "InUShort",    "InULong",        "InUInt",    "InByRef",    "OutShort",
        "OutDouble",   "OutBool",     "OutULong",       "OutString", "InOutFloat", "InOutDouble",
        "InOutString", "ReturnsLong", "ReturnsNothing", "get_Level", "put_Level",  "Spelled"};
    EXPECT_EQ(expected, names);
    EXPECT_EQ(S_FALSE,
              wsdl::DescribeInterface(typeLib.Get(), AnsiToWide(kShapes), AnsiToWide(kIShapes), d))
        << "an interface the library does not hold";

    // A dual interface: its own methods, never the inherited IUnknown and IDispatch ones.
    ComPtr<ITypeLib> samples;
    ASSERT_EQ(S_OK, LoadTypeLib(BinPath(L"SampleObjects.dll").c_str(), samples.Put()));
    ASSERT_EQ(S_OK, wsdl::DescribeInterface(samples.Get(), AnsiToWide(kGreeter),
                                            AnsiToWide(kIGreeter), d));
    names.clear();
    for (const wsdl::ServiceOperation& op : d.operations) names.push_back(WideToAnsi(op.name));
    EXPECT_EQ((std::vector<std::string>{"Greet", "Repeat", "Square"}), names);

    // Read by its vtable, whose [out, retval] parameter the dispatch view folds into the
    // result (left out while the dispatch view was read).
    ComPtr<ITypeLib> fixture;
    ASSERT_EQ(S_OK, LoadTypeLib(FixtureTypeLibrary().c_str(), fixture.Put()));
    ASSERT_EQ(S_OK, wsdl::DescribeInterface(fixture.Get(), AnsiToWide(kShapes),
                                            L"{6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1A04}", d));
    names.clear();
    for (const wsdl::ServiceOperation& op : d.operations) names.push_back(WideToAnsi(op.name));
    EXPECT_EQ((std::vector<std::string>{"Live", "LiveValue"}), names);
}

TEST_F(WsdlMachine, GivesNoDocumentForWhatIsNotServed) {
    // The digits are those of the Calculator class, but the catalog holds them in upper case. A
    // query is taken as written, whereas the console command accepts either case.
    const std::string lowerCase = "{8f5c33cb-7935-411d-8b70-b104ddd372af}";
    // Where a query leaves more than one answer, as with the two interfaces of the Calculator
    // class or the two classes serving IStatistics, none is picked.
    struct Case {
        const char* what;
        std::string query;
    } cases[] = {
        {"a class catalogued for remote use only", std::string("wsdl&class=") + kGreeter},
        {"an interface the class does not serve",
         std::string("wsdl&class=") + kCalculator + "&interface=" + kIGreeter},
        {"a class the catalog does not hold",
         "wsdl&class={6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1AFF}&interface=" + std::string(kIShapes)},
        {"a class in another case than catalogued",
         "wsdl&class=" + lowerCase + "&interface=" + kICalculator},
        {"a class that is no GUID", std::string("wsdl&class=Shapes&interface=") + kIShapes},
        {"a class serving two interfaces, none named", std::string("wsdl&class=") + kCalculator},
        {"an interface served by two classes, none named",
         std::string("wsdl&interface=") + kIStatistics},
        {"neither named", "wsdl"},
    };
    for (const Case& c : cases) {
        ExtensionResult r = Get(c.query);
        // The extension handled the request itself, so its status is success although the HTTP
        // answer is 404. Requests it does not take as WSDL queries end in HSE_STATUS_ERROR
        // instead.
        EXPECT_EQ(static_cast<DWORD>(HSE_STATUS_SUCCESS), r.status) << c.what;
        EXPECT_EQ("404 Not Found", r.httpStatus) << c.what;
        EXPECT_EQ("", r.written) << c.what;
    }
}

// When the class or the interface is left out, it is found from the other as long as there is a
// single match. The keyword is also accepted in upper case.
TEST_F(WsdlMachine, FindsTheInterfaceOrTheClassWhenOnlyOneFits) {
    struct Case {
        const char* what;
        std::string query;
        const char* portType;
        const char* clsid;
    } cases[] = {
        {"the class's only served interface", std::string("wsdl&class=") + kShapes, "IShapes",
         "%7B6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1A03%7D"},
        {"the interface's only serving class", std::string("WSDL&interface=") + kIShapes, "IShapes",
         "%7B6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1A03%7D"},
        {"both named, percent-encoded",
         "wsdl&class=%7B8F5C33CB-7935-411D-8B70-B104DDD372AF%7D&interface=" +
             std::string(kIStatistics),
         "IStatistics", "%7B8F5C33CB-7935-411D-8B70-B104DDD372AF%7D"},
    };
    for (const Case& c : cases) {
        WsdlDocument d = ExpectDocument(Get(c.query));
        EXPECT_EQ(c.portType, d.portType) << c.what;
        // The location names the class even when the query gave only the interface, and its braces
        // are always written as %7B and %7D.
        EXPECT_EQ(std::string("http://server.test:8080/Shapes?class=") + c.clsid, d.location)
            << c.what;
    }
    // Naming both settles what is refused as ambiguous when either stands alone.
    WsdlDocument statistics = ExpectDocument(
        Get(std::string("wsdl&class=") + kCalculator + "&interface=" + kIStatistics));
    EXPECT_EQ((std::vector<std::string>{"Average", "Maximum", "Name"}), Names(statistics));
}

// Only a GET with wsdl as a name in its query asks for a document. The method is case-sensitive,
// so "get" does not count though "WSDL" does in the query, and wsdl as the value of class is no
// request for one.
TEST_F(WsdlMachine, EveryOtherRequestWithoutSoapIsRefusedAsBefore) {
    struct Case {
        const char* what;
        std::string query;
        const char* method;
    } cases[] = {{"GET without wsdl", std::string("class=") + kShapes, "GET"},
                 {"GET without a query", "", "GET"},
                 {"PUT with wsdl", std::string("wsdl&class=") + kShapes, "PUT"},
                 {"lower-case get", std::string("wsdl&class=") + kShapes, "get"},
                 {"wsdl as a value only", std::string("class=wsdl"), "GET"}};
    for (const Case& c : cases) {
        ExtensionResult r = Get(c.query, c.method);
        EXPECT_EQ(static_cast<DWORD>(HSE_STATUS_ERROR), r.status) << c.what;
        // Together with the count of writes this shows that the extension sent nothing of its own,
        // neither header nor body.
        EXPECT_FALSE(r.headerSent) << c.what;
        EXPECT_EQ(0, r.writes) << c.what;
    }
}
