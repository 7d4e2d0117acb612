// Interfaces wider than a surrogate's default table of 32 slots, through the whole remote
// call: a fixture whose 40 methods each answer with their own slot, and the scripting
// runtime's file system object (dual, its last methods past slot 31), compared with the
// local object.
#include "interface_slots.h"
#include "surrogate_fixture.h"
#include "wide_probe.h"

#include <string>

using namespace quenby;
using namespace quenby::test;

namespace {

const std::wstring kWideEndpoint = L"http://" + LocalAddress(TestPort(0)) + L"/Wide";
const std::wstring kFilesEndpoint = L"http://" + LocalAddress(TestPort(0)) + L"/Files";
const CLSID kFileSystem = {
    0x0D43FE01, 0xF093, 0x11CF, {0x89, 0x40, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x28}};
const IID kIFileSystem3 = {
    0x2A0B9D10, 0x4B87, 0x11D3, {0xA9, 0x7A, 0x00, 0x10, 0x4B, 0x36, 0x5C, 0x9F}};
const GUID kScriptingLibrary = {
    0x420B2830, 0xE718, 0x11CF, {0x89, 0x3D, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x28}};

class WideInterface : public SurrogateTest {};

TEST_F(WideInterface, FirstLastAndSlotsPastTheDefaultTableReachTheirOwnMethods) {
    Catalogue(CLSID_WideProbe, IID_IWideProbe, kWideEndpoint, true, BinPath(L"WideProbe.dll"));
    ComPtr<IWideProbe> probe;
    ASSERT_EQ(S_OK, Delegate(CLSID_WideProbe, probe));
    struct Case {
        const char* name;
        HRESULT (STDMETHODCALLTYPE IWideProbe::*method)(LONG, LONG*);
        LONG value, answer;
    };
    const Case cases[] = {
        {"first, slot 3", &IWideProbe::Slot3, 7, 703},
        {"last of the default table, slot 31", &IWideProbe::Slot31, -2, -169},
        {"first past it, slot 32", &IWideProbe::Slot32, 0, 32},
        {"slot 41", &IWideProbe::Slot41, 1000000, 100000041},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LONG answer = 0;
        EXPECT_EQ(S_OK, (probe.Get()->*c.method)(c.value, &answer));
        EXPECT_EQ(c.answer, answer);
    }
    // The 31st method, with a double on the stack.
    double scaled = 0;
    EXPECT_EQ(S_OK, probe->Slot33(3, 0.5, &scaled));
    EXPECT_EQ(34.5, scaled);
    // The last, with more bytes on the stack than any of the default table's.
    Bstr text(L"slot"), answer;
    EXPECT_EQ(S_OK, probe->Slot42(text.Get(), 2.5, -4, answer.Put()));
    EXPECT_EQ(L"slot -10 42", Units(answer.Get()));
}

class FileSystem : public SurrogateTest {
  protected:
    void SetUp() override {
        SurrogateTest::SetUp();
        Bstr path;
        ASSERT_EQ(S_OK, QueryPathOfRegTypeLib(kScriptingLibrary, 1, 0, 0, path.Put()));
        ASSERT_EQ(S_OK, LoadTypeLibEx(path.Get(), REGKIND_NONE, library_.Put()));
        Catalogue(kFileSystem, kIFileSystem3, kFilesEndpoint, true, path.Str());
        ComPtr<ISoapControl> control;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Callward, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_ISoapControl, control.PutVoid()));
        GUID c = kFileSystem, i = kIFileSystem3;
        ASSERT_EQ(S_OK, control->CreateInstance(&c, &i, remote_.Put()));
        ASSERT_EQ(S_OK, CoCreateInstance(kFileSystem, nullptr, CLSCTX_INPROC_SERVER, kIFileSystem3,
                                         local_.PutVoid()));
    }
    long Slot(const wchar_t* method) const {
        return InterfaceSlots(library_.Get(), kIFileSystem3).Slot(method, INVOKE_FUNC);
    }
    ComPtr<ITypeLib> library_;
    ComPtr<IUnknown> remote_, local_;
};

TEST_F(FileSystem, StringMethodsAnswerAsTheLocalObject) {
    struct Case {
        const wchar_t* method;
        const wchar_t* path;
    };
    const Case cases[] = {
        {L"GetFileName", L"C:\\windows\\system32\\scrrun.dll"},
        {L"GetFileName", L"C:\\windows\\"},
        {L"GetExtensionName", L"archive.tar.gz"},
        {L"GetExtensionName", L"no extension"},
        {L"GetBaseName", L"C:\\reports\\quarter.final.txt"},
        {L"GetParentFolderName", L"C:\\windows\\system32\\scrrun.dll"},
        {L"GetParentFolderName", L"C:\\"},
        {L"GetFileName", L"\x00e9t\x00e9 \x4e2d\x6587.txt"},
        {L"GetFileVersion", L"C:\\windows\\system32\\scrrun.dll"},
    };
    long widest = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToAnsi(std::wstring(c.method) + L" " + c.path));
        const long slot = Slot(c.method);
        ASSERT_GT(slot, 6);
        widest = slot > widest ? slot : widest;
        Bstr path(c.path), local, remote;
        const HRESULT localHr = CallSlot(local_.Get(), slot, path.Get(), local.Put());
        EXPECT_EQ(localHr, CallSlot(remote_.Get(), slot, path.Get(), remote.Put()));
        EXPECT_EQ(Units(local.Get()), Units(remote.Get()));
    }
    // Beyond the 32 slots a default table has.
    EXPECT_GE(widest, 32);

    const long build = Slot(L"BuildPath");
    ASSERT_GT(build, 6);
    const std::pair<const wchar_t*, const wchar_t*> joins[] = {
        {L"C:\\windows", L"system32"}, {L"C:\\windows\\", L"win.ini"}, {L"", L"alone"}};
    for (const auto& [folder, name] : joins) {
        SCOPED_TRACE(WideToAnsi(std::wstring(folder) + L" + " + name));
        Bstr f(folder), n(name), local, remote;
        const HRESULT localHr = CallSlot(local_.Get(), build, f.Get(), n.Get(), local.Put());
        EXPECT_EQ(localHr, CallSlot(remote_.Get(), build, f.Get(), n.Get(), remote.Put()));
        EXPECT_EQ(Units(local.Get()), Units(remote.Get()));
    }
}

TEST_F(FileSystem, ExistenceAnswersAsTheLocalObject) {
    // Paths that each machine has, or neither has.
    struct Case {
        const wchar_t* method;
        const wchar_t* path;
    };
    const Case cases[] = {
        {L"FolderExists", L"C:\\windows"},
        {L"FolderExists", L"C:\\windows\\system32\\scrrun.dll"},
        {L"FolderExists", L"C:\\quenby\\no such folder"},
        {L"FileExists", L"C:\\windows\\system32\\scrrun.dll"},
        {L"FileExists", L"C:\\windows"},
        {L"FileExists", L"C:\\quenby\\no such file.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToAnsi(std::wstring(c.method) + L" " + c.path));
        const long slot = Slot(c.method);
        ASSERT_GT(slot, 6);
        Bstr path(c.path);
        VARIANT_BOOL local = 7, remote = 7;  // neither answer, so that one left unwritten shows
        const HRESULT localHr = CallSlot(local_.Get(), slot, path.Get(), &local);
        EXPECT_EQ(localHr, CallSlot(remote_.Get(), slot, path.Get(), &remote));
        EXPECT_NE(7, local);
        EXPECT_EQ(local, remote);
    }
}

// Late-bound, the dual interface's dispatch half answers in a table as wide as the interface.
TEST_F(FileSystem, LateBoundCallsReachTheMethodsPastTheDefaultTable) {
    ComPtr<IDispatch> remote, local;
    ASSERT_EQ(S_OK, remote_->QueryInterface(IID_IDispatch, remote.PutVoid()));
    ASSERT_EQ(S_OK, local_->QueryInterface(IID_IDispatch, local.PutVoid()));
    for (const wchar_t* method : {L"GetBaseName", L"GetFileVersion"}) {
        SCOPED_TRACE(WideToAnsi(method));
        Bstr results[2];
        IDispatch* objects[] = {local.Get(), remote.Get()};
        for (int k = 0; k < 2; ++k) {
            LPOLESTR name = const_cast<LPOLESTR>(method);
            DISPID id = 0;
            ASSERT_EQ(S_OK, objects[k]->GetIDsOfNames(IID_NULL, &name, 1, 0, &id));
            VARIANT arg;
            VariantInit(&arg);
            arg.vt = VT_BSTR;
            Bstr text(L"C:\\windows\\system32\\scrrun.dll");
            arg.bstrVal = text.Get();
            DISPPARAMS params = {&arg, nullptr, 1, 0};
            VARIANT result;
            VariantInit(&result);
            EXPECT_EQ(S_OK, objects[k]->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result,
                                               nullptr, nullptr));
            ASSERT_EQ(VT_BSTR, result.vt);
            results[k] = Bstr::Own(result.bstrVal);
        }
        EXPECT_EQ(Units(results[0].Get()), Units(results[1].Get()));
    }
}

}  // namespace
