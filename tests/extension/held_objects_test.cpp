// Objects that live per client object, with Portico in this process: what it sends for a
// creation, a call and a release, and the bound on how many it holds, with its debugger line.
#include "com_owners.h"
#include "debug_output.h"
#include "inprocess_extension.h"
#include "machine_settings.h"
#include "response_reader.h"
#include "served_entry.h"
#include "served_identities.h"
#include "served_objects.h"
#include "soap_catalog.h"
#include "soap_request.h"
#include "system_owners.h"
#include "text_conversion.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quenby;
using namespace quenby::test;

namespace {

constexpr DWORD kLimit = 2;

// The value of a header line the extension sent; empty when it sent none.
std::string SentHeader(const ExtensionResult& r, const std::string& name) {
    const std::string line = name + ": ";
    const size_t at = r.header.find(line);
    if (at == std::string::npos) return std::string();
    const size_t end = r.header.find("\r\n", at);
    return r.header.substr(at + line.size(), end - at - line.size());
}

class HeldObjects : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, served_.ServeSampleCalculator());
        ComPtr<ISOAPCatalog> c;
        ComPtr<IServedLifetime> lifetime;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SOAPCat, nullptr, CLSCTX_ALL, IID_ISOAPCatalog,
                                         c.PutVoid()));
        ASSERT_EQ(S_OK, c->QueryInterface(__uuidof(IServedLifetime), lifetime.PutVoid()));
        ASSERT_EQ(S_OK,
                  lifetime->PutLifetime(Bstr(AnsiToWide(kCalculator)).Get(),
                                        Bstr(AnsiToWide(kICalculator)).Get(), ServedPerObject));
        SetRegistryDword(HKEY_LOCAL_MACHINE, kServerSettingsKey, kObjectLimitValue, kLimit);
        ASSERT_TRUE(extension_.Loaded());
    }
    void TearDown() override {
        RegKey key;
        if (key.Open(HKEY_LOCAL_MACHINE, kServerSettingsKey, KEY_SET_VALUE) == ERROR_SUCCESS) {
            RegDeleteValueW(key.Get(), kObjectLimitValue);
            RegDeleteValueW(key.Get(), kObjectRouteValue);
        }
    }

    // An Add, naming the object when `id` is given.
    ExtensionResult Add(const std::string& id = std::string()) {
        return Send(RequestText(CalculatorAdd("2", "3")), CalculatorAddAction(), id);
    }
    ExtensionResult Release(const std::string& id) {
        RequestShape release = CalculatorAdd("2", "3");
        release.method = "Release";
        release.accessors.clear();
        return Send(RequestText(release), std::string(kICalculator) + "#Release", id);
    }
    ExtensionResult Send(std::string body, const std::string& action, const std::string& id) {
        if (!id.empty())
            body.insert(body.find("</SOAP-ENV:Header>"), "<COM:Object>" + id + "</COM:Object>");
        ExtensionCall call;
        call.soapAction = action;
        call.body = body;
        return extension_.Call(call);
    }

    ComInit com_;
    ServedObjects served_;
    InProcessExtension extension_;
};

TEST_F(HeldObjects, ACreationACallAndAReleaseAreAnsweredWithTheIdentifier) {
    ExtensionResult made = Add();
    ASSERT_EQ("200 OK", made.httpStatus) << made.written;
    const std::string id = SentHeader(made, "Quenby-Object");
    ASSERT_EQ(32u, id.size()) << made.header;
    EXPECT_NE(std::string::npos, made.written.find("<SOAP-ENV:Header><COM:Object "
                                                   "xmlns:COM=\"urn:schemas-quenby-com:COM\">" +
                                                   id + "</COM:Object></SOAP-ENV:Header>"))
        << made.written;
    EXPECT_EQ("5", ReadResponse(made.written).Value("sum"));

    ExtensionResult called = Add(id);
    EXPECT_EQ("200 OK", called.httpStatus) << called.written;
    EXPECT_EQ(id, SentHeader(called, "Quenby-Object"));
    EXPECT_EQ(std::string::npos, called.written.find("COM:Object"))
        << "only the answer that made the object has the Header entry: " << called.written;

    ExtensionResult released = Release(id);
    EXPECT_EQ("200 OK", released.httpStatus) << released.written;
    ResponseShape r = ReadResponse(released.written);
    EXPECT_EQ("m:ReleaseResponse", r.elementName);
    EXPECT_EQ("0", r.Value("return"));

    // Gone at once: the next call and a second release are refused as lost.
    for (const ExtensionResult& again : {Add(id), Release(id)}) {
        EXPECT_EQ("500 Internal Server Error", again.httpStatus);
        EXPECT_EQ(id, SentHeader(again, "Quenby-Object-Lost"));
        EXPECT_EQ("", SentHeader(again, "Quenby-Object"));
    }
}

TEST_F(HeldObjects, CreationsBeyondTheLimitAreRefusedWithTheReason) {
    std::vector<std::string> ids;
    for (DWORD i = 0; i < kLimit; ++i) {
        ExtensionResult made = Add();
        ASSERT_EQ("200 OK", made.httpStatus) << made.written;
        ids.push_back(SentHeader(made, "Quenby-Object"));
    }
    EXPECT_NE(ids[0], ids[1]);
    DebugOutputCapture capture;
    ExtensionResult refused = Add();
    EXPECT_EQ("500 Internal Server Error", refused.httpStatus);
    EXPECT_EQ("", SentHeader(refused, "Quenby-Object"));
    EXPECT_EQ("", SentHeader(refused, "Quenby-Object-Lost")) << "no object was named";
    EXPECT_EQ((std::vector<std::string>{"SOAP request refused: the server holds as many objects "
                                        "as its ObjectLimit setting allows\n"}),
              capture.Lines());
    // The objects held still answer; a release makes room for one more.
    EXPECT_EQ("200 OK", Add(ids[1]).httpStatus);
    EXPECT_EQ("200 OK", Release(ids[0]).httpStatus);
    ExtensionResult made = Add();
    EXPECT_EQ("200 OK", made.httpStatus);
    EXPECT_EQ("200 OK", Release(ids[1]).httpStatus);
    EXPECT_EQ("200 OK", Release(SentHeader(made, "Quenby-Object")).httpStatus);
}

TEST_F(HeldObjects, ARouteSettingPrefixesTheIdentifiersAndOtherRoutesAreLost) {
    const struct {
        const wchar_t* setting;  // null: absent
        std::string prefix;      // what the identifiers begin with
        bool ignored;            // with a debugger line
    } cases[] = {
        {nullptr, "", false},
        {L"h1", "h1.", false},
        {L"east-2", "east-2.", false},
        {L"h.1", "", true},
        {L"h 1", "", true},
        {L"", "", true},
        {L"r234567890123456789012345678901234", "", true},  // 34 characters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix + (c.ignored ? " (ignored)" : ""));
        RegKey key;
        ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_LOCAL_MACHINE, kServerSettingsKey));
        if (c.setting)
            SetRegistryString(HKEY_LOCAL_MACHINE, kServerSettingsKey, kObjectRouteValue, c.setting);
        else
            RegDeleteValueW(key.Get(), kObjectRouteValue);
        DebugOutputCapture capture;
        ExtensionResult made = Add();
        ASSERT_EQ("200 OK", made.httpStatus) << made.written;
        const std::string id = SentHeader(made, "Quenby-Object");
        ASSERT_EQ(c.prefix.size() + 32, id.size()) << id;
        EXPECT_EQ(c.prefix, id.substr(0, c.prefix.size()));
        EXPECT_EQ(std::string::npos, id.find_first_not_of("0123456789ABCDEF", c.prefix.size()));
        EXPECT_NE(std::string::npos, made.written.find(">" + id + "</COM:Object>"));
        const std::vector<std::string> ignoredLine = {
            "Portico: the ObjectRoute setting is ignored: it must be 1 to 32 letters, digits or "
            "'-'.\n"};
        EXPECT_EQ(c.ignored ? ignoredLine : std::vector<std::string>{}, capture.Lines());

        EXPECT_EQ("200 OK", Add(id).httpStatus);
        // The same digits under another route, or none, name no object of this server.
        const std::string digits = id.substr(c.prefix.size());
        for (const std::string& forged :
             {"other." + digits, c.prefix.empty() ? "h1." + digits : digits}) {
            ExtensionResult lost = Add(forged);
            EXPECT_EQ("500 Internal Server Error", lost.httpStatus) << forged;
            EXPECT_EQ(forged, SentHeader(lost, "Quenby-Object-Lost"));
        }
        EXPECT_EQ("200 OK", Release(id).httpStatus);
    }
}

TEST_F(HeldObjects, ALostNameGoesBackInTheHeaderOnlyWhenItIsSafeThere) {
    const struct {
        std::string name;
        bool echoed;
    } cases[] = {
        {"1234", true},
        {"h1." + std::string(40, 'A'), true},
        {std::string(65, '7'), true},
        {std::string(66, '7'), false},
        {"h1.&#13;&#10;X-Injected: 1", false},
        {"h1 2", false},
        {"h1;2", false},
    };
    for (const auto& c : cases) {
        ExtensionResult lost = Add(c.name);
        EXPECT_EQ("500 Internal Server Error", lost.httpStatus) << c.name;
        EXPECT_EQ(c.echoed ? c.name : "", SentHeader(lost, "Quenby-Object-Lost")) << c.name;
        EXPECT_EQ("", SentHeader(lost, "Quenby-Object")) << c.name;
        EXPECT_EQ(std::string::npos, lost.header.find("X-Injected")) << lost.header;
    }
}

}  // namespace
