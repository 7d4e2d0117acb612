// A served class whose only interface is a dispinterface: each request is one
// IDispatch::Invoke of the member by its DISPID, answered as a vtable call of the same
// signature would be. The fixture's Invoke takes only the exact kinds its members declare.
#include "inprocess_extension.h"
#include "invalid_request_fault.h"
#include "response_reader.h"
#include "served_objects.h"
#include "soap_request.h"
#include "com_owners.h"
#include "text_conversion.h"

#include <gtest/gtest.h>

using namespace quenby;
using namespace quenby::test;

namespace {

const char kTally[] = "{6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1A09}";
const char kDTally[] = "{6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1A08}";
// The same object, answering IDispatch but not the dispinterface's IID.
const char kTallyByDispatch[] = "{6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1A0A}";

// The extension is called in this process, with no web server between, so the tests see what it
// wrote and the status it set. The suite shares one extension and one catalogue.
class DispatchMember : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        com_ = new ComInit();
        served_ = new ServedObjects();
        // Both classes are catalogued under the dispinterface's IID, although the second does not
        // answer to it, so a request for either can name the same interface.
        for (const char* clsid : {kTally, kTallyByDispatch})
            ASSERT_EQ(S_OK, served_->Catalogue(AnsiToWide(clsid), AnsiToWide(kDTally),
                                               FixtureTypeLibrary(), false));
        extension_ = new InProcessExtension();
        ASSERT_TRUE(extension_->Loaded());
    }
    static void TearDownTestSuite() {
        delete extension_;
        delete served_;
        delete com_;
    }

    static ExtensionResult Send(const std::string& method, std::vector<Accessor> accessors,
                                const char* clsid = kTally) {
        ExtensionCall call;
        // The SOAPAction and the body name the same interface and method. Only the class varies
        // with `clsid`.
        call.soapAction = std::string(kDTally) + "#" + method;
        call.body = RequestText(Call(clsid, kDTally, method, std::move(accessors)));
        return extension_->Call(call);
    }
    // The answer's accessors in order, "return" first.
    static std::vector<std::pair<std::string, std::string>> Answer(const ExtensionResult& r,
                                                                   const std::string& method) {
        // `method` is the name the response has to carry, which may differ from the one sent: a
        // request for Level is answered by m:get_LevelResponse. The checks do not stop the caller,
        // which still gets whatever accessors were read.
        EXPECT_EQ("200 OK", r.httpStatus) << r.written;
        const ResponseShape s = ReadResponse(r.written);
        EXPECT_TRUE(s.parsed) << r.written;
        EXPECT_EQ("m:" + method + "Response", s.elementName);
        return s.accessors;
    }

    static ComInit* com_;
    static ServedObjects* served_;
    static InProcessExtension* extension_;
};

ComInit* DispatchMember::com_ = nullptr;
ServedObjects* DispatchMember::served_ = nullptr;
InProcessExtension* DispatchMember::extension_ = nullptr;

using Accessors = std::vector<std::pair<std::string, std::string>>;

TEST_F(DispatchMember, EachMemberIsInvokedAndAnsweredAsItsVtableCallWouldBe) {
    // The order of the cases matters: what put_Level and put_Scale store is read back by the
    // getters in later requests. Add's numbers fit total + 100a + b and a - b: 5 + 700 + 3 = 708
    // and 7 - 3 = 4. With the arguments swapped they would be 312 and -4, so a wrong order cannot
    // pass. Times without n gives 12 for 4, a default of 3.
    struct Case {
        const char* method;
        std::vector<Accessor> accessors;
        const char* answeredAs;
        Accessors answer;
    } cases[] = {
        // arguments last first, the in/out one by reference, the member's result last
        {"Add",
         {Value("a", "7"), Value("b", "3"), Ref("total", "5")},
         "Add",
         {{"return", "0"}, {"total", "708"}, {"retval", "4"}}},
        {"put_Level", {Value("rhs", "42")}, "put_Level", {{"return", "0"}}},
        {"get_Level", {}, "get_Level", {{"return", "0"}, {"retval", "42"}}},
        // a property's own name reaches its getter
        {"Level", {}, "get_Level", {{"return", "0"}, {"retval", "42"}}},
        {"get_Label", {}, "get_Label", {{"return", "0"}, {"retval", "level 42"}}},
        {"put_Scale", {Value("value", "2.5")}, "put_Scale", {{"return", "0"}}},
        {"get_Scale", {}, "get_Scale", {{"return", "0"}, {"retval", "2.5"}}},
        // a trailing [defaultvalue] left out is passed as the default
        {"Times", {Value("a", "4")}, "Times", {{"return", "0"}, {"retval", "12"}}},
        {"Times", {Value("a", "4"), Value("n", "2")}, "Times", {{"return", "0"}, {"retval", "8"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        // Whole lists are compared, so a missing, additional or misplaced accessor fails as a
        // wrong value does.
        EXPECT_EQ(c.answer, Answer(Send(c.method, c.accessors), c.answeredAs));
    }
}

TEST_F(DispatchMember, AnObjectAnsweringOnlyIDispatchIsInvokedThroughIt) {
    // The same sums as in the test above, with negative numbers: 101 - 1200 + 1 = -1098 and -12 -
    // 1 = -13.
    EXPECT_EQ((Accessors{{"return", "0"}, {"total", "-1098"}, {"retval", "-13"}}),
              Answer(Send("Add", {Value("a", "-12"), Value("b", "1"), Ref("total", "101")},
                          kTallyByDispatch),
                     "Add"));
}

TEST_F(DispatchMember, AnExceptionIsTheCallsResultWithItsDescription) {
    const ExtensionResult r = Send("Fail", {Ref("why", "disk <full>", "string")});
    // Answer expects 200 OK, so an exception raised by the member counts as a result of the call
    // and not as a refused request.
    const Accessors answer = Answer(r, "Fail");
    ASSERT_FALSE(answer.empty());
    // The exception's scode, 0x80040213.
    EXPECT_EQ((std::pair<std::string, std::string>("return", "-2147220973")), answer[0]);
    // The raw text is searched because the escaping is part of what is tested: the "<full>" sent
    // in must come out as markup-free text inside the description.
    EXPECT_NE(std::string::npos,
              r.written.find("<description>Cannot tally: disk &lt;full&gt;</description>"
                             "<source>Quenby.Tally</source>"))
        << r.written;
}

TEST_F(DispatchMember, WhatNoMemberServesGetsTheFixedFault) {
    // These requests have to be refused before a member runs. Add with `a` alone lacks b and
    // total, which unlike the n of Times have no default to stand in, and retval is an output that
    // a caller may not supply.
    struct Case {
        const char* what;
        const char* method;
        std::vector<Accessor> accessors;
    } cases[] = {
        {"a read-only property's put", "put_Label", {Value("rhs", "x")}},
        {"an interface pointer", "Pointer", {Value("p", "1")}},
        {"IDispatch's own", "Invoke", {}},
        {"no such member", "Missing", {}},
        {"too few accessors", "Add", {Value("a", "1")}},
        {"an accessor for the result", "get_Level", {Value("retval", "1")}},
    };
    for (const Case& c : cases) {
        const ExtensionResult r = Send(c.method, c.accessors);
        EXPECT_EQ("500 Internal Server Error", r.httpStatus) << c.what;
        // The same fixed text answers all these cases, so the reply does not tell the caller which
        // rule was broken.
        EXPECT_EQ(quenby::extension::InvalidRequestFault, r.written) << c.what;
    }
}

}  // namespace
