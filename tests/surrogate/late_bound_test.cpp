// Late-bound callers of remote objects: scripts run by the platform's script host on this
// machine, and IDispatch called directly, each compared with the same calls on the local
// class; the server machine serves the sample greeter and the script host's shell object.
#include "surrogate_fixture.h"
#include "com_owners.h"
#include "value_probe.h"

#include <string>
#include <vector>

using namespace quenby;
using namespace quenby::test;

namespace {

const std::wstring kEndpoint = L"http://" + LocalAddress(TestPort(0)) + L"/Greeter";
const CLSID kShell = {0x72C24DD5, 0xD70A, 0x438B, {0x8A, 0x42, 0x98, 0x42, 0x4B, 0x88, 0xAF, 0xB8}};
const IID kIWshShell3 = {
    0x41904400, 0xBE18, 0x11D3, {0xA2, 0x8B, 0x00, 0x10, 0x4B, 0xD3, 0x50, 0x90}};

class LateBound : public SurrogateTest {
  protected:
    static DWORD Steerage(const std::wstring& args, std::string* out = nullptr) {
        return RunProgram(L"\"" + BinPath(L"SteerageCmd.exe") + L"\" " + args, out);
    }
    // Sends the class to the server for the interface; restored by Local or at the end.
    void Redirect(REFCLSID clsid, REFIID iid, const std::wstring& ns) {
        std::string out;
        ASSERT_EQ(0u, Steerage(L"update --class " + Text(clsid) + L" --interface " + Text(iid) +
                                   L" --remote --url " + kEndpoint + L" --namespace " + ns,
                               &out))
            << out;
        redirected_.push_back(clsid);
    }
    void Local(REFCLSID clsid) { Steerage(L"restore --class " + Text(clsid)); }
    void TearDown() override {
        for (const CLSID& c : redirected_) Local(c);
        SurrogateTest::TearDown();
    }
    // What the script printed, run by the script host.
    std::string RunScript(const std::string& name, const std::string& text) {
        const std::wstring script = dir_.File(AnsiToWide(name));
        const std::wstring output = dir_.File(AnsiToWide(name) + L".out");
        WriteFileBytes(script, text);
        DeleteFileW(output.c_str());
        RunProgram(L"cmd /c cscript.exe \"" + script + L"\" > \"" + output + L"\"");
        std::string printed = ReadFileBytes(output).value_or("");
        // The host's banner and line ends are no part of what the script printed.
        const size_t start = printed.find("<<");
        printed = start == std::string::npos ? std::string() : printed.substr(start);
        std::string lines;
        for (char c : printed)
            if (c != '\r') lines += c;
        return lines;
    }
    // As RunScript, and the calls are seen going across: the last one's answer is dumped.
    std::string RunRemote(const std::string& name, const std::string& text) {
        const std::wstring response = dir_.File(AnsiToWide(name) + L".response");
        SetDumpFiles(dir_.File(AnsiToWide(name) + L".request"), response);
        const std::string printed = RunScript(name, text);
        EXPECT_NE(std::string::npos, ReadFileBytes(response).value_or("").find("Response>"))
            << name;
        return printed;
    }
    std::vector<CLSID> redirected_;
};

// Each script prints its lines between the host's banner and its end; "<<" marks its first.
const char kProbeVbs[] = R"(On Error Resume Next
Set p = CreateObject("Quenby.ScriptProbe")
WScript.Echo "<< create " & Err.Number & " " & TypeName(p)
WScript.Echo "greet [" & p.Greet("Ann") & "] " & Err.Number
WScript.Echo "default [" & p.Join("a", "b") & "]"
WScript.Echo "given [" & p.Join("a", "b", "+") & "]"
p.Level = 41
WScript.Echo "level " & p.Level & " " & TypeName(p.Level)
WScript.Echo "coerced " & p.Half("12") & " " & p.Half(7.6)
r = p.Half("twelve")
WScript.Echo "mismatch " & Err.Number
Err.Clear
r = p.Join("a")
WScript.Echo "missing " & Err.Number
Err.Clear
p.NoSuchMember 1
WScript.Echo "unknown " & Err.Number
Err.Clear
p.Fail "The ledger is closed <until> Monday & after"
WScript.Echo "failed " & Hex(Err.Number) & " [" & Err.Description & "] [" & Err.Source & "]"
)";

const char kProbeJs[] = R"(var p = new ActiveXObject("Quenby.ScriptProbe");
WScript.Echo("<< greet [" + p.Greet("Bo") + "]");
WScript.Echo("default [" + p.Join("x", "y") + "]");
p.Level = -5;
WScript.Echo("level " + p.Level + " " + typeof p.Level);
try { p.Half("twelve"); WScript.Echo("mismatch none"); }
catch (e) { WScript.Echo("mismatch " + (e.number & 0xFFFF)); }
try { p.NoSuchMember(); WScript.Echo("unknown none"); }
catch (e) { WScript.Echo("unknown " + (e.number & 0xFFFF)); }
try { p.Fail("No paper"); WScript.Echo("failed none"); }
catch (e) { WScript.Echo("failed " + (e.number >>> 0).toString(16) + " [" + e.description + "]"); }
)";

// The shell object's property, read and written.
const char kShellVbs[] = R"(On Error Resume Next
Set sh = CreateObject("WScript.Shell")
WScript.Echo "<< create " & Err.Number
sh.CurrentDirectory = "C:\windows"
WScript.Echo "put " & Err.Number & " " & LCase(sh.CurrentDirectory)
sh.CurrentDirectory = "C:\windows\system32"
WScript.Echo "again " & Err.Number & " " & LCase(sh.CurrentDirectory)
WScript.Echo "home " & Len(sh.CurrentDirectory) & " " & Err.Number
)";

const char kShellJs[] = R"(var sh = new ActiveXObject("WScript.Shell");
WScript.Echo("<< create");
sh.CurrentDirectory = "C:\\windows";
WScript.Echo("put " + sh.CurrentDirectory.toLowerCase());
)";

// Portico's fixture class whose only interface is a dispinterface: its members are reached
// only through IDispatch::Invoke, by DISPID. The script's values are coerced to the
// declared kinds on this side; the server's object takes nothing but those.
const CLSID kTally = {0x6C1D3A10, 0x5B7E, 0x4F21, {0x9A, 0x3C, 0x2E, 0x8B, 0x7D, 0x4F, 0x1A, 0x09}};
const IID kDTally = {0x6C1D3A10, 0x5B7E, 0x4F21, {0x9A, 0x3C, 0x2E, 0x8B, 0x7D, 0x4F, 0x1A, 0x08}};

const char kTallyVbs[] = R"(On Error Resume Next
Set t = CreateObject("Quenby.Tally")
WScript.Echo "<< create " & Err.Number
t.Level = 41
WScript.Echo "level " & t.Level & " " & TypeName(t.Level)
WScript.Echo "label [" & t.Label & "]"
total = 5
WScript.Echo "add " & t.Add(7, 3, total) & " " & total & " " & TypeName(total)
t.Scale = "2.5"
WScript.Echo "scale " & t.Scale & " " & TypeName(t.Scale)
t.Fail "disk <full>"
WScript.Echo "failed " & Hex(Err.Number) & " [" & Err.Description & "] [" & Err.Source & "]"
Err.Clear
r = t.Add(1)
WScript.Echo "missing " & Err.Number
Err.Clear
r = t.Add("seven", 1, total)
WScript.Echo "mismatch " & Err.Number & " " & total
Err.Clear
t.Label = "x"
WScript.Echo "read-only " & Err.Number
Err.Clear
t.Pointer Nothing
WScript.Echo "not carried " & Hex(Err.Number)
Err.Clear
WScript.Echo "times " & t.Times(4) & " " & t.Times(4, 2) & " " & Err.Number
)";

// JScript passes every argument by value: the in/out one's result is not seen.
const char kTallyJs[] = R"(var t = new ActiveXObject("Quenby.Tally");
t.Level = -5;
WScript.Echo("<< level " + t.Level + " " + typeof t.Level);
WScript.Echo("add " + t.Add(2, 1, 0) + " " + t.Label);
try { t.Fail("x"); WScript.Echo("failed none"); }
catch (e) { WScript.Echo("failed " + (e.number >>> 0).toString(16) + " [" + e.description + "]"); }
)";

TEST_F(LateBound, ScriptsCallADispinterfacesMembersThroughInvoke) {
    // The client machine knows the class as any would: registered, with its type library
    // and a ProgID.
    ASSERT_EQ(0u, RegisterServer(BinPath(L"PorticoFixture.dll")));
    ComPtr<ITypeLib> library;
    ASSERT_EQ(S_OK, LoadTypeLibEx(PORTICO_FIXTURE_TLB, REGKIND_REGISTER, library.Put()));
    SetRegistryDefault(HKEY_CLASSES_ROOT, L"Quenby.Tally\\CLSID", Text(kTally));
    Redirect(kTally, kDTally, L"Tally");
    EXPECT_EQ("<< level -5 number\nadd 1 level -5\nfailed 80040213 [Cannot tally: x]\n",
              RunRemote("tally.js", kTallyJs));
    EXPECT_EQ(
        "<< create 0\n"
        "level 41 Long\n"
        "label [level 41]\n"
        "add 4 708 Long\n"
        "scale 2.5 Double\n"
        "failed 80040213 [Cannot tally: disk <full>] [Quenby.Tally]\n"
        "missing 450\n"
        "mismatch 13 708\n"
        "read-only 438\n"
        "not carried 80040301\n"
        "times 12 8 0\n",
        RunRemote("tally.vbs", kTallyVbs));
}

// The probe, and the script host's own shell object, a class not written here.
TEST_F(LateBound, ScriptsCallRemoteObjectsAsTheLocalOnes) {
    ASSERT_EQ(0u, RegisterServer(BinPath(L"ValueProbe.dll")));
    struct Case {
        const char* file;
        const char* script;
        const CLSID& clsid;
        const IID& iid;
        const char* expected;
    } cases[] = {
        {"probe.vbs", kProbeVbs, CLSID_ScriptProbe, IID_IScriptProbe,
         "<< create 0 IScriptProbe\n"
         "greet [Hello, Ann!] 0\n"
         "default [a-b]\n"
         "given [a+b]\n"
         "level 41 Long\n"
         "coerced 6 4\n"
         "mismatch 13\n"
         "missing 450\n"
         "unknown 438\n"
         "failed 80004005 [The ledger is closed <until> Monday & after] [Quenby.ScriptProbe]\n"},
        {"probe.js", kProbeJs, CLSID_ScriptProbe, IID_IScriptProbe,
         "<< greet [Hello, Bo!]\ndefault [x-y]\nlevel -5 number\nmismatch 5\nunknown 438\n"
         "failed 80004005 [No paper]\n"},
        {"shell.vbs", kShellVbs, kShell, kIWshShell3,
         "<< create 0\nput 0 c:\\windows\nagain 0 c:\\windows\\system32\nhome 19 0\n"},
        {"shell.js", kShellJs, kShell, kIWshShell3, "<< create\nput c:\\windows\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string local = RunScript(c.file, c.script);
        Redirect(c.clsid, c.iid, L"Late");
        const std::string remote = RunRemote(c.file, c.script);
        Local(c.clsid);
        EXPECT_EQ(c.expected, local);
        EXPECT_EQ(local, remote);
    }
}

class DirectDispatch : public SurrogateTest {
  protected:
    void SetUp() override {
        SurrogateTest::SetUp();
        ASSERT_EQ(0u, RegisterServer(BinPath(L"ValueProbe.dll")));
        Catalogue(CLSID_ScriptProbe, IID_IScriptProbe, kEndpoint, true, BinPath(L"ValueProbe.dll"));
        Catalogue(CLSID_Calculator, IID_ICalculator, kEndpoint);
        ComPtr<IScriptProbe> probe;
        ASSERT_EQ(S_OK, Delegate(CLSID_ScriptProbe, probe));
        ASSERT_EQ(S_OK, probe->QueryInterface(IID_IDispatch, remote_.PutVoid()));
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ScriptProbe, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IDispatch, local_.PutVoid()));
    }
    ComPtr<IDispatch> remote_, local_;
};

struct Outcome {
    HRESULT hr = E_FAIL;
    UINT argErr = 0xFFFF;
    std::wstring text;  // the result's text
};

// Join by named arguments, given in the order opposite to the declaration's; the
// separator only when `separator` is not VT_EMPTY.
Outcome JoinByName(IDispatch* d, VARIANT first, VARIANT second, VARIANT separator) {
    Outcome o;
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"Join"), const_cast<LPOLESTR>(L"first"),
                        const_cast<LPOLESTR>(L"second"), const_cast<LPOLESTR>(L"separator")};
    DISPID ids[4] = {};
    o.hr = d->GetIDsOfNames(IID_NULL, names, 4, LOCALE_USER_DEFAULT, ids);
    if (FAILED(o.hr)) return o;
    VARIANT args[3] = {first, second, separator};
    DISPID named[3] = {ids[1], ids[2], ids[3]};
    const UINT count = V_VT(&separator) == VT_EMPTY ? 2 : 3;
    DISPPARAMS params = {args, named, count, count};
    EXCEPINFO excep = {};
    VARIANT result;
    VariantInit(&result);
    o.hr = d->Invoke(ids[0], IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result,
                     &excep, &o.argErr);
    if (V_VT(&result) == VT_BSTR) o.text.assign(V_BSTR(&result), SysStringLen(V_BSTR(&result)));
    VariantClear(&result);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrHelpFile);
    return o;
}

TEST_F(DirectDispatch, NamedArgumentsAndCoercionAnswerAsTheLocalObject) {
    struct Case {
        const char* name;
        VARIANT first, second, separator;
        HRESULT hr;
        const wchar_t* joined;
    };
    auto str = [](const wchar_t* s) {
        VARIANT v;
        V_VT(&v) = VT_BSTR;
        V_BSTR(&v) = SysAllocString(s);
        return v;
    };
    auto i4 = [](LONG n) {
        VARIANT v;
        V_VT(&v) = VT_I4;
        V_I4(&v) = n;
        return v;
    };
    auto object = []() {
        VARIANT v;
        V_VT(&v) = VT_UNKNOWN;
        V_UNKNOWN(&v) = nullptr;
        return v;
    };
    VARIANT none;
    VariantInit(&none);
    Case cases[] = {
        {"all named", str(L"a"), str(L"b"), str(L"+"), S_OK, L"a+b"},
        {"default left out", str(L"a"), str(L"b"), none, S_OK, L"a-b"},
        {"numbers coerced", i4(7), i4(-2), str(L"/"), S_OK, L"7/-2"},
        {"no text for an object", str(L"a"), object(), none, DISP_E_TYPEMISMATCH, L""},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome local = JoinByName(local_.Get(), c.first, c.second, c.separator);
        const Outcome remote = JoinByName(remote_.Get(), c.first, c.second, c.separator);
        EXPECT_EQ(c.hr, local.hr);
        EXPECT_EQ(local.hr, remote.hr);
        EXPECT_EQ(c.joined, remote.text);
        EXPECT_EQ(local.text, remote.text);
        // The argument's index, where the platform's dispatch gives one.
        if (c.hr == DISP_E_TYPEMISMATCH) {
            EXPECT_EQ(local.argErr, remote.argErr);
        }
        VariantClear(&c.first);
        VariantClear(&c.second);
        VariantClear(&c.separator);
    }
}

// The failure's description reaches a vtable caller as the thread's error information, and a
// late-bound one in EXCEPINFO; a failure without one leaves none behind.
TEST_F(DirectDispatch, AFailuresDescriptionReachesEveryCaller) {
    ComPtr<IScriptProbe> probe;
    ASSERT_EQ(S_OK, remote_->QueryInterface(IID_IScriptProbe, probe.PutVoid()));
    ComPtr<ISupportErrorInfo> supports;
    ASSERT_EQ(S_OK, probe->QueryInterface(IID_ISupportErrorInfo, supports.PutVoid()));
    EXPECT_EQ(S_OK, supports->InterfaceSupportsErrorInfo(IID_IScriptProbe));
    EXPECT_EQ(S_FALSE, supports->InterfaceSupportsErrorInfo(IID_ICalculator));

    Bstr why(L"out of \u00e9t\u00e9 & <ink>");
    EXPECT_EQ(E_FAIL, probe->Fail(why.Get()));
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(S_OK, GetErrorInfo(0, info.Put()));
    Bstr description, source;
    GUID guid = GUID_NULL;
    EXPECT_EQ(S_OK, info->GetDescription(description.Put()));
    EXPECT_EQ(S_OK, info->GetSource(source.Put()));
    EXPECT_EQ(S_OK, info->GetGUID(&guid));
    EXPECT_EQ(why.Str(), description.Str());
    EXPECT_EQ(L"Quenby.ScriptProbe", source.Str());
    EXPECT_EQ(IID_IScriptProbe, guid);

    LPOLESTR name = const_cast<LPOLESTR>(L"Fail");
    for (IDispatch* d : {local_.Get(), remote_.Get()}) {
        DISPID id = 0;
        ASSERT_EQ(S_OK, d->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id));
        VARIANT arg;
        V_VT(&arg) = VT_BSTR;
        V_BSTR(&arg) = why.Get();
        DISPPARAMS params = {&arg, nullptr, 1, 0};
        EXCEPINFO excep = {};
        EXPECT_EQ(DISP_E_EXCEPTION, d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                              &params, nullptr, &excep, nullptr));
        EXPECT_EQ(E_FAIL, excep.scode);
        EXPECT_EQ(why.Str(), Bstr::Own(excep.bstrDescription).Str());
        SysFreeString(excep.bstrSource);
        SysFreeString(excep.bstrHelpFile);
    }

    // The server's object without error information: none on this thread.
    ComPtr<ICalculator> calc;
    ASSERT_EQ(S_OK, Delegate(CLSID_Calculator, calc));
    LONG q = 0, r = 0;
    EXPECT_EQ(E_FAIL, probe->Fail(why.Get()));
    EXPECT_TRUE(FAILED(calc->Divide(1, 0, &q, &r)));
    ComPtr<IErrorInfo> none;
    EXPECT_EQ(S_FALSE, GetErrorInfo(0, none.Put()));
}

TEST_F(DirectDispatch, TypeInformationIsTheInterfacesOwn) {
    UINT count = 0;
    ASSERT_EQ(S_OK, remote_->GetTypeInfoCount(&count));
    EXPECT_EQ(1u, count);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(S_OK, remote_->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.Put()));
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(S_OK, info->GetTypeAttr(&attr));
    EXPECT_EQ(IID_IScriptProbe, attr->guid);
    EXPECT_NE(0, attr->wTypeFlags & TYPEFLAG_FDUAL);
    info->ReleaseTypeAttr(attr);
    ComPtr<ITypeInfo> none;
    EXPECT_EQ(DISP_E_BADINDEX, remote_->GetTypeInfo(1, LOCALE_USER_DEFAULT, none.Put()));
}

TEST_F(DirectDispatch, IdentityHoldsAcrossTheObjectsInterfaces) {
    // The object's own IUnknown answers IDispatch with the dual default interface.
    ComPtr<IUnknown> identity;
    ASSERT_EQ(S_OK, remote_->QueryInterface(IID_IUnknown, identity.PutVoid()));
    ComPtr<IDispatch> again;
    ASSERT_EQ(S_OK, identity->QueryInterface(IID_IDispatch, again.PutVoid()));
    EXPECT_EQ(remote_.Get(), again.Get());
}

TEST_F(DirectDispatch, AnInterfaceThatIsNotDualStillRefusesIDispatch) {
    ComPtr<ICalculator> calc;
    ASSERT_EQ(S_OK, Delegate(CLSID_Calculator, calc));
    ComPtr<IDispatch> d;
    EXPECT_EQ(E_NOINTERFACE, calc->QueryInterface(IID_IDispatch, d.PutVoid()));
    EXPECT_EQ(nullptr, d.Get());
    ComPtr<IUnknown> identity;
    ASSERT_EQ(S_OK, calc->QueryInterface(IID_IUnknown, identity.PutVoid()));
    EXPECT_EQ(E_NOINTERFACE, identity->QueryInterface(IID_IDispatch, d.PutVoid()));
    // Its vtable slots past IUnknown's are still its methods.
    LONG sum = 0;
    EXPECT_EQ(S_OK, calc->Add(2, 3, &sum));
    EXPECT_EQ(5, sum);
}

// A dispinterface's surrogate called by a late-bound client of its own: named arguments,
// the index of an argument that cannot be coerced, and the type information.
class DispatchOnly : public SurrogateTest {
  protected:
    void SetUp() override {
        SurrogateTest::SetUp();
        Catalogue(kTally, kDTally, kEndpoint, true, PORTICO_FIXTURE_TLB);
        ComPtr<ISoapControl> control;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Callward, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_ISoapControl, control.PutVoid()));
        GUID c = kTally, i = kDTally;
        ASSERT_EQ(S_OK,
                  control->CreateInstance(&c, &i, reinterpret_cast<IUnknown**>(remote_.Put())));
    }
    HRESULT Add(VARIANT* args, DISPID* named, UINT count, UINT namedCount, VARIANT* result,
                UINT* argErr) {
        DISPPARAMS params = {args, named, count, namedCount};
        EXCEPINFO excep = {};
        const HRESULT hr = remote_->Invoke(3, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                           &params, result, &excep, argErr);
        SysFreeString(excep.bstrDescription);
        SysFreeString(excep.bstrSource);
        SysFreeString(excep.bstrHelpFile);
        return hr;
    }
    ComPtr<IDispatch> remote_;
};

TEST_F(DispatchOnly, NamedArgumentsAndCoercionReachTheMember) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"add"), const_cast<LPOLESTR>(L"total"),
                        const_cast<LPOLESTR>(L"b")};
    DISPID ids[3] = {};
    ASSERT_EQ(S_OK, remote_->GetIDsOfNames(IID_NULL, names, 3, LOCALE_USER_DEFAULT, ids));
    EXPECT_EQ(3, ids[0]);
    EXPECT_EQ(2, ids[1]);  // a parameter's DISPID is its place
    EXPECT_EQ(1, ids[2]);

    // a by position, then total and b by name in the opposite order; b as text
    LONG total = 20;
    Variant b = Variant::FromBstr(L"3");
    VARIANT args[3];
    args[0] = *b.Get();
    args[1].vt = VT_BYREF | VT_I4;
    args[1].plVal = &total;
    args[2].vt = VT_I2;
    args[2].iVal = 10;
    DISPID named[2] = {1, 2};
    Variant result;
    UINT argErr = 99;
    ASSERT_EQ(S_OK, Add(args, named, 3, 2, result.Put(), &argErr));
    EXPECT_EQ(VT_I4, result->vt);
    EXPECT_EQ(7, result->lVal);
    EXPECT_EQ(1023, total);

    struct Case {
        const char* what;
        const wchar_t* b;  // the text given for b
        DISPID name;       // b's DISPID as given
        HRESULT hr;
        UINT argErr;
    } cases[] = {
        {"b cannot be coerced", L"three", 1, DISP_E_TYPEMISMATCH, 0},
        {"b out of a short's range", L"70000", 1, DISP_E_OVERFLOW, 0},
        {"no parameter has the name", L"3", 7, DISP_E_PARAMNOTFOUND, 0},
    };
    for (const Case& c : cases) {
        Variant text = Variant::FromBstr(c.b);
        args[0] = *text.Get();
        named[0] = c.name;
        argErr = 99;
        total = 20;
        EXPECT_EQ(c.hr, Add(args, named, 3, 2, result.Put(), &argErr)) << c.what;
        EXPECT_EQ(c.argErr, argErr) << c.what;
        EXPECT_EQ(20, total) << c.what << ": nothing was sent";
    }
}

TEST_F(DispatchOnly, TypeInformationIsTheDispinterfacesOwn) {
    UINT count = 0;
    ASSERT_EQ(S_OK, remote_->GetTypeInfoCount(&count));
    EXPECT_EQ(1u, count);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(S_OK, remote_->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.Put()));
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(S_OK, info->GetTypeAttr(&attr));
    EXPECT_EQ(kDTally, attr->guid);
    EXPECT_EQ(TKIND_DISPATCH, attr->typekind);
    EXPECT_EQ(0, attr->wTypeFlags & TYPEFLAG_FDUAL);
    info->ReleaseTypeAttr(attr);
    // The object's IDispatch is the dispinterface's surrogate.
    ComPtr<IUnknown> identity;
    ComPtr<IDispatch> again;
    ASSERT_EQ(S_OK, remote_->QueryInterface(IID_IUnknown, identity.PutVoid()));
    ASSERT_EQ(S_OK, identity->QueryInterface(IID_IDispatch, again.PutVoid()));
    EXPECT_EQ(remote_.Get(), again.Get());
}

}  // namespace
