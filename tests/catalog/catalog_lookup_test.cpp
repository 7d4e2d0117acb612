// Lookups and changes through COM on catalog files of known shape.
#include "catalog_fixture.h"
#include "xml_dom.h"
#include "com_owners.h"
#include "text_conversion.h"

#include <functional>

using namespace quenby;
using namespace quenby::test;

namespace {

// Spelled as in the hand-written catalogs below; a change here must be made there too.
const wchar_t kClass[] = L"{0A0A0A0A-0000-0000-0000-000000000001}";
const wchar_t kIfaceX[] = L"{1A1A1A1A-0000-0000-0000-000000000001}";
const wchar_t kIfaceY[] = L"{1B1B1B1B-0000-0000-0000-000000000002}";
const wchar_t kTlb[] = L"C:\\libs\\first.tlb";

// The temporary lives to the end of the full expression, so B(x).Get() is valid for the call it is
// passed to but must not be stored.
Bstr B(const wchar_t* s) { return Bstr(s); }

// The DOM's view of the file, for checks of its shape.
ComPtr<IXMLDOMDocument> LoadDom(const std::wstring& file) {
    ComPtr<IXMLDOMDocument> doc = xml::NewDocument();
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. A failed load is recorded and the document still returned.
    EXPECT_TRUE(xml::LoadFile(doc.Get(), file));
    return doc;
}

// Keeps document order and drops text, comments and processing instructions, so that checks by
// index are not upset by them.
std::vector<ComPtr<IXMLDOMNode>> ElementChildren(IXMLDOMNode* node) {
    std::vector<ComPtr<IXMLDOMNode>> out;
    for (auto& c : xml::Children(node))
        if (xml::IsElement(c.Get())) out.push_back(c);
    return out;
}

}  // namespace

TEST_F(CatalogTest, LookupsOnAnEmptyRootFindNothingAndChangeNothing) {
    auto cat = Open();
    for (bool remote : {true, false}) {
        EXPECT_EQ(S_FALSE, cat->IsRegisteredObject(B(kClass).Get()));
        EXPECT_EQ(S_FALSE, cat->IsRegisteredInterface(B(kClass).Get(), B(kIfaceX).Get(),
                                                      *Dir(remote).Get()));
        // A value no call would return, so that nullptr afterwards proves the call cleared the
        // output.
        BSTR out = reinterpret_cast<BSTR>(1);
        EXPECT_EQ(S_FALSE, cat->GetTLBFile(B(kClass).Get(), &out));
        EXPECT_EQ(nullptr, out);
        out = reinterpret_cast<BSTR>(1);
        EXPECT_EQ(S_FALSE,
                  cat->GetNamespace(B(kClass).Get(), B(kIfaceX).Get(), *Dir(remote).Get(), &out));
        EXPECT_EQ(nullptr, out);
        out = reinterpret_cast<BSTR>(1);
        EXPECT_EQ(S_FALSE,
                  cat->GetEndpointURL(B(kClass).Get(), B(kIfaceX).Get(), *Dir(remote).Get(), &out));
        EXPECT_EQ(nullptr, out);
        EXPECT_EQ(S_FALSE, cat->PutNamespace(B(kClass).Get(), B(kIfaceX).Get(), *Dir(remote).Get(),
                                             B(L"urn:x").Get()));
        EXPECT_EQ(S_FALSE, cat->PutEndpointURL(B(kClass).Get(), B(kIfaceX).Get(),
                                               *Dir(remote).Get(), B(L"http://h/").Get()));
        // Removing what is not there counts as done and gives S_OK, whereas the puts above give
        // S_FALSE.
        EXPECT_EQ(S_OK, cat->Remove(B(kClass).Get(), B(kIfaceX).Get(), *Dir(remote).Get()));
    }
    // The file must stay byte for byte as SetUp wrote it, even after the puts and removals.
    EXPECT_EQ(kEmptyCatalog, CatalogText());
}

TEST_F(CatalogTest, FirstAddBuildsTheObjectUnderTheRoot) {
    auto cat = Open();
    ASSERT_EQ(S_OK, cat->Add2(B(kClass).Get(), B(kIfaceX).Get(), B(kTlb).Get(), *Dir(true).Get()));

    Bstr tlb;
    EXPECT_EQ(S_OK, cat->GetTLBFile(B(kClass).Get(), tlb.Put()));
    EXPECT_EQ(kTlb, tlb.Str());
    EXPECT_EQ(S_OK, cat->IsRegisteredObject(B(kClass).Get()));
    EXPECT_EQ(S_OK,
              cat->IsRegisteredInterface(B(kClass).Get(), B(kIfaceX).Get(), *Dir(true).Get()));
    EXPECT_EQ(S_FALSE,
              cat->IsRegisteredInterface(B(kClass).Get(), B(kIfaceX).Get(), *Dir(false).Get()));

    auto doc = LoadDom(file_);
    auto root = xml::DocumentElement(doc.Get());
    EXPECT_EQ(L"Catalog", xml::NodeName(root.Get()));
    auto objects = ElementChildren(root.Get());
    ASSERT_EQ(1u, objects.size());
    EXPECT_EQ(L"Object", xml::NodeName(objects[0].Get()));
    EXPECT_EQ(kClass, xml::Attribute(objects[0].Get(), L"CLSID"));
    // A new object holds its Interface element first and the TLB element after it. Later adds go
    // behind both, which the removal test further down relies on.
    auto parts = ElementChildren(objects[0].Get());
    ASSERT_EQ(2u, parts.size());
    EXPECT_EQ(L"Interface", xml::NodeName(parts[0].Get()));
    // The order of the attributes is checked as well as their values, IID before isOutgoing.
    auto attrs = xml::Attributes(parts[0].Get());
    ASSERT_EQ(2u, attrs.size());
    EXPECT_EQ(L"IID", attrs[0].name);
    EXPECT_EQ(kIfaceX, attrs[0].value);
    EXPECT_EQ(L"isOutgoing", attrs[1].name);
    EXPECT_EQ(L"true", attrs[1].value);
    EXPECT_EQ(L"TLB", xml::NodeName(parts[1].Get()));
    EXPECT_EQ(kTlb, xml::Text(parts[1].Get()));
}

TEST_F(CatalogTest, CommentsAndProcessingInstructionsArePassedOver) {
    // The class is found by its CLSID attribute, whatever the element's name: Thing does as well
    // as Object, and Other, without the attribute, is passed over.
    WriteCatalog(
        "<?xml version=\"1.0\"?>\n<!-- head -->\n<Catalog>\n"
        "  <!-- a comment --><?note first?>\n"
        "  <Other name=\"x\"/>\n"
        "  <Thing CLSID=\"{0A0A0A0A-0000-0000-0000-000000000001}\">\n"
        "    <!-- before --><?pi x?>\n"
        "    <TLB><!-- c --><![CDATA[C:\\cdata.tlb]]>C:\\libs\\first.tlb</TLB>\n"
        "    <?pi y?><Interface IID=\"{1A1A1A1A-0000-0000-0000-000000000001}\" "
        "isOutgoing=\"true\">\n"
        "      <!-- c --><Namespace><![CDATA[skipped]]></Namespace>\n"
        "      <Namespace>urn:second</Namespace>\n"
        "      <EndpointURL><?pi z?>http://host/ep</EndpointURL>\n"
        "    </Interface>\n"
        "  </Thing>\n"
        "</Catalog>\n");
    auto cat = Open();
    EXPECT_EQ(S_OK, cat->IsRegisteredObject(B(kClass).Get()));
    EXPECT_EQ(S_OK,
              cat->IsRegisteredInterface(B(kClass).Get(), B(kIfaceX).Get(), *Dir(true).Get()));
    Bstr text;
    // CDATA does not count as text here: the TLB element holds a comment, then CDATA with
    // C:\cdata.tlb, then plain text, and only the plain text comes back.
    EXPECT_EQ(S_OK, cat->GetTLBFile(B(kClass).Get(), text.Put()));
    EXPECT_EQ(kTlb, text.Str());
    // The first Namespace element has nothing but CDATA, so the search goes on to the second and
    // returns urn:second.
    EXPECT_EQ(S_OK,
              cat->GetNamespace(B(kClass).Get(), B(kIfaceX).Get(), *Dir(true).Get(), text.Put()));
    EXPECT_EQ(L"urn:second", text.Str());
    EXPECT_EQ(S_OK,
              cat->GetEndpointURL(B(kClass).Get(), B(kIfaceX).Get(), *Dir(true).Get(), text.Put()));
    EXPECT_EQ(L"http://host/ep", text.Str());
}

// Builds an object whose first child is TLB: the two adds give Interface X, TLB, Interface Y, and
// removing X leaves TLB, Interface Y. A lookup that stopped at the first child, or took it for an
// interface, would miss Y.
TEST_F(CatalogTest, LaterInterfacesAreFoundWhenTheFirstChildIsTheTlbElement) {
    auto cat = Open();
    ASSERT_EQ(S_OK, cat->Add2(B(kClass).Get(), B(kIfaceX).Get(), B(kTlb).Get(), *Dir(true).Get()));
    // C:\other.tlb must be ignored, because the object already has a type library; the last check
    // expects the first path.
    ASSERT_EQ(S_OK, cat->Add2(B(kClass).Get(), B(kIfaceY).Get(), B(L"C:\\other.tlb").Get(),
                              *Dir(false).Get()));
    ASSERT_EQ(S_OK, cat->Remove(B(kClass).Get(), B(kIfaceX).Get(), *Dir(true).Get()));

    auto doc = LoadDom(file_);
    auto object = ElementChildren(xml::DocumentElement(doc.Get()).Get());
    ASSERT_EQ(1u, object.size());
    auto parts = ElementChildren(object[0].Get());
    ASSERT_EQ(2u, parts.size());
    EXPECT_EQ(L"TLB", xml::NodeName(parts[0].Get()));

    EXPECT_EQ(S_OK,
              cat->IsRegisteredInterface(B(kClass).Get(), B(kIfaceY).Get(), *Dir(false).Get()));
    // The put must find the interface behind the TLB element and write there, for the get to
    // return the same text.
    EXPECT_EQ(S_OK, cat->PutEndpointURL(B(kClass).Get(), B(kIfaceY).Get(), *Dir(false).Get(),
                                        B(L"http://y/").Get()));
    Bstr url;
    EXPECT_EQ(S_OK,
              cat->GetEndpointURL(B(kClass).Get(), B(kIfaceY).Get(), *Dir(false).Get(), url.Put()));
    EXPECT_EQ(L"http://y/", url.Str());
    Bstr tlb;
    EXPECT_EQ(S_OK, cat->GetTLBFile(B(kClass).Get(), tlb.Put()));
    EXPECT_EQ(kTlb, tlb.Str());
}

// The keys are compared as text, not as GUIDs. Lower case, missing braces and a trailing space
// would each name the same GUID to a person, but none of them matches.
TEST_F(CatalogTest, KeysAreComparedExactlyCaseIncluded) {
    auto cat = Open();
    ASSERT_EQ(S_OK, cat->Add2(B(kClass).Get(), B(kIfaceX).Get(), B(kTlb).Get(), *Dir(true).Get()));
    struct Case {
        const wchar_t* clsid;
        const wchar_t* iid;
        // Two results, because a known class with an unknown IID gives S_OK for the object and
        // S_FALSE for the interface.
        HRESULT object, iface;
    } cases[] = {
        {kClass, kIfaceX, S_OK, S_OK},
        {L"{0a0a0a0a-0000-0000-0000-000000000001}", kIfaceX, S_FALSE, S_FALSE},
        {L"0A0A0A0A-0000-0000-0000-000000000001", kIfaceX, S_FALSE, S_FALSE},
        {L"{0A0A0A0A-0000-0000-0000-000000000001} ", kIfaceX, S_FALSE, S_FALSE},
        {kClass, L"{1a1a1a1a-0000-0000-0000-000000000001}", S_OK, S_FALSE},
        {kClass, L"", S_OK, S_FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << WideToAnsi(c.clsid) << " " << WideToAnsi(c.iid));
        EXPECT_EQ(c.object, cat->IsRegisteredObject(B(c.clsid).Get()));
        EXPECT_EQ(c.iface,
                  cat->IsRegisteredInterface(B(c.clsid).Get(), B(c.iid).Get(), *Dir(true).Get()));
    }
}

// One class and IID may stand in the file twice, once for each value of isOutgoing, and an
// operation must touch only the one its direction names.
TEST_F(CatalogTest, EachDirectionOfAnInterfaceIsItsOwnEntry) {
    auto cat = Open();
    ASSERT_EQ(S_OK, cat->Add2(B(kClass).Get(), B(kIfaceX).Get(), B(kTlb).Get(), *Dir(true).Get()));
    ASSERT_EQ(S_OK, cat->Add2(B(kClass).Get(), B(kIfaceX).Get(), B(kTlb).Get(), *Dir(false).Get()));
    // The two URLs differ, so that a put or get on the wrong element shows in the loop below.
    ASSERT_EQ(S_OK, cat->PutEndpointURL(B(kClass).Get(), B(kIfaceX).Get(), *Dir(true).Get(),
                                        B(L"http://used/").Get()));
    ASSERT_EQ(S_OK, cat->PutEndpointURL(B(kClass).Get(), B(kIfaceX).Get(), *Dir(false).Get(),
                                        B(L"http://served/").Get()));
    for (bool remote : {true, false}) {
        Bstr url;
        EXPECT_EQ(S_OK, cat->GetEndpointURL(B(kClass).Get(), B(kIfaceX).Get(), *Dir(remote).Get(),
                                            url.Put()));
        EXPECT_EQ(remote ? L"http://used/" : L"http://served/", url.Str());
    }
    // The served entry is still there, so the object must stay as well.
    ASSERT_EQ(S_OK, cat->Remove(B(kClass).Get(), B(kIfaceX).Get(), *Dir(true).Get()));
    EXPECT_EQ(S_FALSE,
              cat->IsRegisteredInterface(B(kClass).Get(), B(kIfaceX).Get(), *Dir(true).Get()));
    EXPECT_EQ(S_OK,
              cat->IsRegisteredInterface(B(kClass).Get(), B(kIfaceX).Get(), *Dir(false).Get()));
}

// X is there only as false and Y only as true. Asking for X as true matches the IID on one element
// and the direction on the other, which must not add up to a hit.
TEST_F(CatalogTest, IidAndDirectionMustMatchOnTheSameElement) {
    WriteCatalog(
        "<Catalog><Object CLSID=\"{0A0A0A0A-0000-0000-0000-000000000001}\">"
        "<Interface IID=\"{1A1A1A1A-0000-0000-0000-000000000001}\" isOutgoing=\"false\"/>"
        "<TLB>C:\\libs\\first.tlb</TLB>"
        "<Interface IID=\"{1B1B1B1B-0000-0000-0000-000000000002}\" isOutgoing=\"true\"/>"
        "</Object></Catalog>");
    auto cat = Open();
    EXPECT_EQ(S_FALSE,
              cat->IsRegisteredInterface(B(kClass).Get(), B(kIfaceX).Get(), *Dir(true).Get()));
    EXPECT_EQ(S_OK,
              cat->IsRegisteredInterface(B(kClass).Get(), B(kIfaceX).Get(), *Dir(false).Get()));
    EXPECT_EQ(S_OK,
              cat->IsRegisteredInterface(B(kClass).Get(), B(kIfaceY).Get(), *Dir(true).Get()));
}

TEST_F(CatalogTest, AddingAnEntryAlreadyPresentDoesNotRewriteTheFile) {
    // Spacing of our own, which a save through the DOM would not keep.
    const std::string text =
        "<Catalog  >\r\n<Object CLSID='{0A0A0A0A-0000-0000-0000-000000000001}'  >"
        "<Interface   IID='{1A1A1A1A-0000-0000-0000-000000000001}' isOutgoing='true'/>"
        "<TLB>C:\\libs\\first.tlb</TLB></Object>\r\n</Catalog  >";
    WriteCatalog(text);
    auto cat = Open();
    // The entry is found, so the call succeeds without a save and C:\new.tlb is ignored.
    EXPECT_EQ(S_OK, cat->Add2(B(kClass).Get(), B(kIfaceX).Get(), B(L"C:\\new.tlb").Get(),
                              *Dir(true).Get()));
    EXPECT_EQ(text, CatalogText());

    // A new interface of that object is added, and the object keeps its type library.
    EXPECT_EQ(S_OK, cat->Add2(B(kClass).Get(), B(kIfaceY).Get(), B(L"C:\\new.tlb").Get(),
                              *Dir(true).Get()));
    EXPECT_NE(text, CatalogText());
    EXPECT_EQ(S_OK,
              cat->IsRegisteredInterface(B(kClass).Get(), B(kIfaceY).Get(), *Dir(true).Get()));
    Bstr tlb;
    EXPECT_EQ(S_OK, cat->GetTLBFile(B(kClass).Get(), tlb.Put()));
    EXPECT_EQ(kTlb, tlb.Str());
}

TEST_F(CatalogTest, NewObjectWithAnIidThatDoesNotParseFailsAndSavesNothing) {
    auto cat = Open();
    // Plain words, too few digits, no braces, and one digit that is not hexadecimal.
    for (const wchar_t* iid : {L"not a guid", L"{1234}", L"1A1A1A1A-0000-0000-0000-000000000001",
                               L"{1A1A1A1A-0000-0000-0000-00000000000G}"}) {
        SCOPED_TRACE(WideToAnsi(iid));
        IID parsed;
        // The expected code is asked of IIDFromString itself, so the test holds for whatever
        // failure it gives for each text.
        HRESULT expected = IIDFromString(iid, &parsed);
        ASSERT_TRUE(FAILED(expected));
        EXPECT_EQ(expected,
                  cat->Add2(B(kClass).Get(), B(iid).Get(), B(kTlb).Get(), *Dir(true).Get()));
        EXPECT_EQ(kEmptyCatalog, CatalogText());
        // No half-built object may stay visible after the failure.
        EXPECT_EQ(S_FALSE, cat->IsRegisteredObject(B(kClass).Get()));
    }
    // An object already present takes the same IID text unchecked.
    ASSERT_EQ(S_OK, cat->Add2(B(kClass).Get(), B(kIfaceX).Get(), B(kTlb).Get(), *Dir(true).Get()));
    // The IID is parsed only when a new object has to be made. Here the class is known, so the
    // text is stored as given and is found again by the same text.
    EXPECT_EQ(S_OK,
              cat->Add2(B(kClass).Get(), B(L"not a guid").Get(), B(kTlb).Get(), *Dir(true).Get()));
    EXPECT_EQ(S_OK, cat->IsRegisteredInterface(B(kClass).Get(), B(L"not a guid").Get(),
                                               *Dir(true).Get()));
}

// An object lasts as long as it has an Interface element.
TEST_F(CatalogTest, RemovingTheLastInterfaceRemovesTheObject) {
    auto cat = Open();
    ASSERT_EQ(S_OK, cat->Add2(B(kClass).Get(), B(kIfaceX).Get(), B(kTlb).Get(), *Dir(true).Get()));
    ASSERT_EQ(S_OK, cat->Add2(B(kClass).Get(), B(kIfaceY).Get(), B(kTlb).Get(), *Dir(true).Get()));
    ASSERT_EQ(S_OK, cat->Remove(B(kClass).Get(), B(kIfaceY).Get(), *Dir(true).Get()));
    EXPECT_EQ(S_OK, cat->IsRegisteredObject(B(kClass).Get()));
    // An entry that is not there, in either sense: nothing to do.
    EXPECT_EQ(S_OK, cat->Remove(B(kClass).Get(), B(kIfaceY).Get(), *Dir(true).Get()));
    // X is present as true only, so asking to remove it as false must leave it alone.
    EXPECT_EQ(S_OK, cat->Remove(B(kClass).Get(), B(kIfaceX).Get(), *Dir(false).Get()));
    EXPECT_EQ(S_OK, cat->IsRegisteredObject(B(kClass).Get()));

    // The object still has its TLB element at this point, but with the last interface gone the
    // whole object goes.
    ASSERT_EQ(S_OK, cat->Remove(B(kClass).Get(), B(kIfaceX).Get(), *Dir(true).Get()));
    EXPECT_EQ(S_FALSE, cat->IsRegisteredObject(B(kClass).Get()));
    Bstr tlb;
    EXPECT_EQ(S_FALSE, cat->GetTLBFile(B(kClass).Get(), tlb.Put()));
    auto doc = LoadDom(file_);
    // The root stays, without element children; ElementChildren ignores leftover text such as line
    // breaks.
    EXPECT_TRUE(ElementChildren(xml::DocumentElement(doc.Get()).Get()).empty());
}

// A put adds an element and a get returns the first one that has text. For each of the two
// properties the file ends up with an empty element, then "first", then "second".
TEST_F(CatalogTest, ASecondPutDoesNotChangeWhatTheGetReturns) {
    auto cat = Open();
    ASSERT_EQ(S_OK, cat->Add2(B(kClass).Get(), B(kIfaceX).Get(), B(kTlb).Get(), *Dir(true).Get()));
    using Put = HRESULT (STDMETHODCALLTYPE ISOAPCatalog::*)(BSTR, BSTR, VARIANT, BSTR);
    using Get = HRESULT (STDMETHODCALLTYPE ISOAPCatalog::*)(BSTR, BSTR, VARIANT, BSTR*);
    // Both pairs share one signature, so pointers to members let the same steps run on each.
    struct Case {
        const char* name;
        Put put;
        Get get;
    } cases[] = {{"Namespace", &ISOAPCatalog::PutNamespace, &ISOAPCatalog::GetNamespace},
                 {"EndpointURL", &ISOAPCatalog::PutEndpointURL, &ISOAPCatalog::GetEndpointURL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ISOAPCatalog* p = cat.Get();
        BSTR out = reinterpret_cast<BSTR>(1);
        EXPECT_EQ(S_FALSE, (p->*c.get)(B(kClass).Get(), B(kIfaceX).Get(), *Dir(true).Get(), &out));
        EXPECT_EQ(nullptr, out);
        // A null value gives an element without text; the get looks on to the next one.
        EXPECT_EQ(S_OK, (p->*c.put)(B(kClass).Get(), B(kIfaceX).Get(), *Dir(true).Get(), nullptr));
        EXPECT_EQ(S_FALSE, (p->*c.get)(B(kClass).Get(), B(kIfaceX).Get(), *Dir(true).Get(), &out));
        // The null put left its element in the file, so this one is the second of its name, but
        // the first with text.
        EXPECT_EQ(S_OK, (p->*c.put)(B(kClass).Get(), B(kIfaceX).Get(), *Dir(true).Get(),
                                    B(L"first").Get()));
        EXPECT_EQ(S_OK, (p->*c.put)(B(kClass).Get(), B(kIfaceX).Get(), *Dir(true).Get(),
                                    B(L"second").Get()));
        Bstr value;
        EXPECT_EQ(S_OK,
                  (p->*c.get)(B(kClass).Get(), B(kIfaceX).Get(), *Dir(true).Get(), value.Put()));
        EXPECT_EQ(L"first", value.Str());
        // The other direction has no entry: nothing is written for it.
        const std::string before = CatalogText();
        EXPECT_EQ(S_FALSE,
                  (p->*c.put)(B(kClass).Get(), B(kIfaceX).Get(), *Dir(false).Get(), B(L"x").Get()));
        EXPECT_EQ(before, CatalogText());
    }
    auto doc = LoadDom(file_);
    auto iface = xml::SelectNode(doc.Get(), L"Catalog/Object/Interface");
    ASSERT_TRUE(iface);
    // Three successful puts for each of the two properties give 2 * 3 = 6 elements; the puts for
    // the other direction added none.
    EXPECT_EQ(6u, ElementChildren(iface.Get()).size());
}

// The text would fail to load, so E_POINTER shows that the output pointer is checked before the
// file is read.
TEST_F(CatalogTest, NullOutputPointersGiveEPointer) {
    WriteCatalog("this file is not even read");
    auto cat = Open();
    EXPECT_EQ(E_POINTER, cat->GetTLBFile(B(kClass).Get(), nullptr));
    EXPECT_EQ(E_POINTER,
              cat->GetNamespace(B(kClass).Get(), B(kIfaceX).Get(), *Dir(true).Get(), nullptr));
    EXPECT_EQ(E_POINTER,
              cat->GetEndpointURL(B(kClass).Get(), B(kIfaceX).Get(), *Dir(true).Get(), nullptr));
}

namespace {

// Every operation of the interface, with fixed arguments and the given direction.
struct Operation {
    const char* name;
    std::function<HRESULT(ISOAPCatalog*, const Variant&)> call;
};

// The lambdas capture by value because they outlive this function; a reference to the local bstr
// would dangle once the vector is returned.
std::vector<Operation> AllOperations() {
    auto bstr = [](const wchar_t* s) { return Bstr(s); };
    return {
        {"Add",
         [=](ISOAPCatalog* c, const Variant& d) {
             return c->Add(bstr(kClass).Get(), bstr(kIfaceX).Get(), 1, 0, *d.Get());
         }},
        {"Add2",
         [=](ISOAPCatalog* c, const Variant& d) {
             return c->Add2(bstr(kClass).Get(), bstr(kIfaceX).Get(), bstr(kTlb).Get(), *d.Get());
         }},
        {"Remove",
         [=](ISOAPCatalog* c, const Variant& d) {
             return c->Remove(bstr(kClass).Get(), bstr(kIfaceX).Get(), *d.Get());
         }},
        {"GetNamespace",
         [=](ISOAPCatalog* c, const Variant& d) {
             // Only the result counts here; the string is freed with out.
             Bstr out;
             return c->GetNamespace(bstr(kClass).Get(), bstr(kIfaceX).Get(), *d.Get(), out.Put());
         }},
        {"PutNamespace",
         [=](ISOAPCatalog* c, const Variant& d) {
             return c->PutNamespace(bstr(kClass).Get(), bstr(kIfaceX).Get(), *d.Get(),
                                    bstr(L"urn:n").Get());
         }},
        {"GetEndpointURL",
         [=](ISOAPCatalog* c, const Variant& d) {
             Bstr out;
             return c->GetEndpointURL(bstr(kClass).Get(), bstr(kIfaceX).Get(), *d.Get(), out.Put());
         }},
        {"PutEndpointURL",
         [=](ISOAPCatalog* c, const Variant& d) {
             return c->PutEndpointURL(bstr(kClass).Get(), bstr(kIfaceX).Get(), *d.Get(),
                                      bstr(L"http://e/").Get());
         }},
        {"GetTLBFile",
         [=](ISOAPCatalog* c, const Variant&) {
             Bstr out;
             return c->GetTLBFile(bstr(kClass).Get(), out.Put());
         }},
        {"IsRegisteredObject",
         [=](ISOAPCatalog* c, const Variant&) {
             return c->IsRegisteredObject(bstr(kClass).Get());
         }},
        {"IsRegisteredInterface",
         [=](ISOAPCatalog* c, const Variant& d) {
             return c->IsRegisteredInterface(bstr(kClass).Get(), bstr(kIfaceX).Get(), *d.Get());
         }},
    };
}

// Holds the entry the operations ask for, in the direction true alone.
const char kOneEntry[] =
    "<Catalog><Object CLSID=\"{0A0A0A0A-0000-0000-0000-000000000001}\">"
    "<Interface IID=\"{1A1A1A1A-0000-0000-0000-000000000001}\" isOutgoing=\"true\"/>"
    "<TLB>C:\\libs\\first.tlb</TLB></Object></Catalog>";

}  // namespace

TEST_F(CatalogTest, MissingOrMalformedFileFailsWithTheLoadersResultAndIsLeftAlone) {
    struct Case {
        const char* name;
        // An empty string is a file of no bytes, which is not the same case as no file.
        std::optional<std::string> text;  // none: no file at all
    } cases[] = {{"missing", std::nullopt},
                 {"empty", std::string()},
                 {"unclosed root", std::string("<Catalog><Object CLSID=\"x\">")},
                 {"not xml", std::string("plain words")},
                 {"two roots", std::string("<Catalog/><Catalog/>")}};
    for (const auto& c : cases) {
        if (c.text)
            WriteCatalog(*c.text);
        else
            DeleteFileW(file_.c_str());
        // What the DOM itself says of this file.
        auto probe = xml::NewDocument();
        // A separate document loads the same file to find the expected result. The load can return
        // a success code and still set ok to false; the catalog must turn that into E_UNEXPECTED,
        // and pass a failure code on unchanged.
        Variant path = Variant::FromBstr(file_);
        // Starts true so that load itself must report the failure.
        VARIANT_BOOL ok = VARIANT_TRUE;
        HRESULT loaded = probe->load(*path.Get(), &ok);
        ASSERT_NE(VARIANT_TRUE, ok) << c.name;
        const HRESULT expected = FAILED(loaded) ? loaded : E_UNEXPECTED;

        // Creating the object succeeds even now, since creation does not need a readable catalog
        // file.
        auto cat = Open();
        for (const auto& op : AllOperations()) {
            SCOPED_TRACE(testing::Message() << c.name << ": " << op.name);
            if (std::string(op.name) == "Add") continue;  // reads the registry first; below
            EXPECT_EQ(expected, op.call(cat.Get(), Dir(true)));
            // A failed load must neither repair the file nor create one.
            if (c.text)
                EXPECT_EQ(*c.text, CatalogText());
            else
                EXPECT_FALSE(FileExists(file_));
        }
    }
}

TEST_F(CatalogTest, DirectionsThatDoNotConvertFailEveryOperationAndChangeNothing) {
    WriteCatalog(kOneEntry);
    auto cat = Open();
    Variant null;
    null->vt = VT_NULL;
    Variant word = Variant::FromBstr(L"sideways");
    for (const Variant* bad : {&null, &word}) {
        // VariantChangeType converts in place, so it works on a copy and bad keeps its type for
        // the calls below.
        Variant copy = bad->Copy();
        const HRESULT expected = VariantChangeType(copy.Get(), copy.Get(), 0, VT_BOOL);
        ASSERT_TRUE(FAILED(expected));
        for (const auto& op : AllOperations()) {
            const std::string name = op.name;
            if (name == "GetTLBFile" || name == "IsRegisteredObject") continue;  // no direction
            SCOPED_TRACE(testing::Message() << name << " vt " << bad->Get()->vt);
            // Add is not skipped here, so it too must return the conversion's failure and not one
            // from its registry lookup.
            EXPECT_EQ(expected, op.call(cat.Get(), *bad));
            EXPECT_EQ(kOneEntry, CatalogText());
        }
    }
}

TEST_F(CatalogTest, AnyVariantThatConvertsToABooleanIsADirection) {
    WriteCatalog(kOneEntry);
    auto cat = Open();
    // Sets only the field that goes with the type; VT_EMPTY has no value to set.
    auto with = [](VARTYPE vt, LONG value) {
        Variant v;
        v->vt = vt;
        if (vt == VT_I2)
            v->iVal = static_cast<SHORT>(value);
        else if (vt == VT_I4)
            v->lVal = value;
        return v;
    };
    // Any non-zero number converts to true, so 7 and -1 find the entry. 0 and VT_EMPTY convert to
    // false, and kOneEntry has no entry in that direction.
    struct Case {
        Variant direction;
        HRESULT found;
    } cases[] = {{with(VT_I4, 7), S_OK},
                 {with(VT_I2, -1), S_OK},
                 {with(VT_I4, 0), S_FALSE},
                 {with(VT_EMPTY, 0), S_FALSE},
                 {Dir(true), S_OK}};
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "vt " << c.direction.Get()->vt);
        EXPECT_EQ(c.found, cat->IsRegisteredInterface(B(kClass).Get(), B(kIfaceX).Get(),
                                                      *c.direction.Get()));
    }
}
