// A class of the platform's with more methods than the surrogate's vtable holds, served by
// Portico and called straight over HTTP as a SOAP library calls it, compared with the same
// calls on the local object: the scripting runtime's file system object, whose methods take
// and answer VARIANT_BOOLs and leave arguments with defaults out.
#include "http_client.h"
#include "interface_slots.h"
#include "surrogate_fixture.h"
#include "type_description.h"

#include <string>
#include <vector>

using namespace quenby;
using namespace quenby::test;

namespace {

std::string Narrow(const std::wstring& s) { return WideToAnsi(s, CP_UTF8); }

// The file system interface's methods by name, with their parameters' names and vtable slots.
class FilesThroughPortico : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_HRESULT_SUCCEEDED(com_.hr());
        ASSERT_EQ(S_OK, CLSIDFromProgID(L"Scripting.FileSystemObject", &clsid_));
        ComPtr<IDispatch> object;
        ASSERT_EQ(S_OK, CoCreateInstance(clsid_, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                         object.PutVoid()));
        ComPtr<ITypeInfo> dispatchInfo;
        ASSERT_EQ(S_OK, object->GetTypeInfo(0, LOCALE_USER_DEFAULT, dispatchInfo.Put()));
        HREFTYPE ref;
        // The dual interface's vtable half.
        ASSERT_EQ(S_OK, dispatchInfo->GetRefTypeOfImplType(-1, &ref));
        ASSERT_EQ(S_OK, dispatchInfo->GetRefTypeInfo(ref, info_.Put()));
        TypeAttr a(info_.Get());
        iid_ = a->guid;
        ASSERT_EQ(S_OK, object->QueryInterface(iid_, local_.PutVoid()));
    }

    struct Method {
        long slot = -1;
        std::vector<std::string> names;  // the method's, then each parameter's
        VARTYPE result = VT_EMPTY;       // what its last parameter points at
    };
    // Declared by the interface or one of its bases.
    Method Find(const wchar_t* name) {
        Method m;
        for (ComPtr<ITypeInfo> info = info_; info;) {
            TypeAttr a(info.Get());
            for (UINT f = 0; f < a->cFuncs; ++f) {
                FuncDesc d(info.Get(), f);
                BSTR names[16] = {};
                UINT count = 0;
                info->GetNames(d->memid, names, 16, &count);
                const bool found = count && std::wstring(names[0]) == name;
                if (found) {
                    m.slot = d->oVft / 4;
                    for (UINT i = 0; i < count; ++i) m.names.push_back(Narrow(names[i]));
                    const TYPEDESC& last = d->lprgelemdescParam[d->cParams - 1].tdesc;
                    m.result = last.vt == VT_PTR ? last.lptdesc->vt : VARTYPE{VT_EMPTY};
                }
                for (UINT i = 0; i < count; ++i) SysFreeString(names[i]);
                if (found) return m;
            }
            HREFTYPE ref;
            ComPtr<ITypeInfo> base;
            if (a->cImplTypes == 0 || FAILED(info->GetRefTypeOfImplType(0, &ref)) ||
                FAILED(info->GetRefTypeInfo(ref, base.Put())))
                break;
            info = base;
        }
        return m;
    }

    // The response to a request whose accessors are the method's first parameters.
    HttpResponse Post(const Method& m, const std::vector<std::string>& values) {
        std::string accessors;
        for (std::size_t i = 0; i < values.size(); ++i)
            accessors += "<" + m.names[i + 1] + ">" + values[i] + "</" + m.names[i + 1] + ">";
        const std::string body =
            "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
            "<SOAP-ENV:Header><COM:CLSID xmlns:COM=\"urn:schemas-quenby-com:COM\">" +
            Narrow(Text(clsid_)) + "</COM:CLSID></SOAP-ENV:Header><SOAP-ENV:Body><m:" + m.names[0] +
            " xmlns:m=\"urn:files\">" + accessors + "</m:" + m.names[0] +
            "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
        return client_.Exchange(
            "POST /Files HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml; charset=utf-8\r\n"
            "SOAPAction: \"" +
            Narrow(Text(iid_)) + "#" + m.names[0] +
            "\"\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    }

    // The local object's method at the slot, with one or two strings and the result.
    template <class Out>
    HRESULT CallSlotOn(long slot, const std::vector<Bstr>& args, Out out) {
        if (args.size() == 1) return CallSlot(local_.Get(), slot, args[0].Get(), out);
        return CallSlot(local_.Get(), slot, args[0].Get(), args[1].Get(), out);
    }

    static std::string Element(const std::string& body, const std::string& name) {
        const std::string open = "<" + name + ">", close = "</" + name + ">";
        const std::size_t at = body.find(open);
        if (at == std::string::npos)
            return body.find("<" + name + " />") != std::string::npos ? std::string() : "(none)";
        const std::size_t from = at + open.size();
        return body.substr(from, body.find(close, from) - from);
    }

    ComInit com_{COINIT_APARTMENTTHREADED};
    CLSID clsid_{};
    IID iid_{};
    ComPtr<ITypeInfo> info_;
    ComPtr<IUnknown> local_;
    HttpClient client_{TestPort(0)};
};

TEST_F(FilesThroughPortico, ItsPathAndExistenceMethodsAnswerAsTheLocalObject) {
    const struct {
        const wchar_t* method;
        std::vector<std::wstring> args;
    } cases[] = {
        {L"BuildPath", {L"C:\\windows", L"win.ini"}},
        {L"GetExtensionName", {L"C:\\x\\archive.tar.gz"}},
        {L"GetBaseName", {L"C:\\x\\archive.tar.gz"}},
        {L"GetFileName", {L"C:\\x\\y\\z.txt"}},
        {L"GetParentFolderName", {L"C:\\x\\y\\z.txt"}},
        {L"GetDriveName", {L"C:\\x\\y"}},
        {L"FileExists", {L"C:\\windows\\win.ini"}},
        {L"FileExists", {L"C:\\windows\\no such file"}},
        {L"FolderExists", {L"C:\\windows"}},
        {L"FolderExists", {L"C:\\no such folder"}},
        {L"DriveExists", {L"C:"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.method) + " " + Narrow(c.args[0]));
        const Method m = Find(c.method);
        ASSERT_GT(m.slot, 6);
        ASSERT_EQ(c.args.size() + 2, m.names.size());
        std::vector<Bstr> args;
        for (const auto& a : c.args) args.emplace_back(a);
        std::string expected;
        HRESULT hr;
        if (m.result == VT_BOOL) {
            VARIANT_BOOL b = 7;
            hr = CallSlotOn(m.slot, args, &b);
            expected = b ? "true" : "false";
        } else {
            Bstr s;
            hr = CallSlotOn(m.slot, args, s.Put());
            expected = Narrow(s.Str());
        }
        ASSERT_EQ(S_OK, hr);
        std::vector<std::string> texts;
        for (const auto& a : c.args) texts.push_back(Narrow(a));
        const HttpResponse r = Post(m, texts);
        ASSERT_EQ(200, r.status) << r.body;
        EXPECT_EQ("0", Element(r.body, "return")) << r.body;
        EXPECT_EQ(expected, Element(r.body, m.names.back())) << r.body;
    }
}

// DeleteFile's force flag has a default: a request may leave it out, as a local caller does.
TEST_F(FilesThroughPortico, AnArgumentWithADefaultLeftOutFailsAsTheLocalCallWithItsDefault) {
    const Method m = Find(L"DeleteFile");
    ASSERT_GT(m.slot, 6);
    Bstr missing(L"C:\\no such folder\\nothing.none");
    const HRESULT local = CallSlot(local_.Get(), m.slot, missing.Get(), VARIANT_BOOL(0));
    ASSERT_TRUE(FAILED(local));
    const HttpResponse r = Post(m, {Narrow(missing.Str())});
    ASSERT_EQ(200, r.status) << r.body;
    EXPECT_EQ(std::to_string(static_cast<long>(local)), Element(r.body, "return")) << r.body;
}

}  // namespace
