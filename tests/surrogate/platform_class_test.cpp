// A class that ships with the platform and was not written here, called through the whole
// remote call and compared with the same calls on the local object: the script host's shell
// object, whose interface is dual and derived from two bases of its own library.
#include "debug_output.h"
#include "interface_slots.h"
#include "surrogate_fixture.h"

#include <encode_vtable.h>

#include <string>

using namespace quenby;
using namespace quenby::test;

namespace {

const std::wstring kEndpoint = L"http://" + LocalAddress(TestPort(0)) + L"/Shell";
const CLSID kShell = {0x72C24DD5, 0xD70A, 0x438B, {0x8A, 0x42, 0x98, 0x42, 0x4B, 0x88, 0xAF, 0xB8}};
const IID kIWshShell3 = {
    0x41904400, 0xBE18, 0x11D3, {0xA2, 0x8B, 0x00, 0x10, 0x4B, 0xD3, 0x50, 0x90}};
const GUID kLibrary = {
    0xF935DC20, 0x1CF0, 0x11D0, {0xAD, 0xB9, 0x00, 0xC0, 0x4F, 0xD5, 0x8A, 0x0B}};

// The interface's methods by their vtable slots, as the type library gives them.
struct ShellCalls : InterfaceSlots {
    explicit ShellCalls(ITypeLib* library) : InterfaceSlots(library, kIWshShell3) {}
};

class PlatformClass : public SurrogateTest {
  protected:
    void SetUp() override {
        SurrogateTest::SetUp();
        Bstr path;
        ASSERT_EQ(S_OK, QueryPathOfRegTypeLib(kLibrary, 1, 0, 0, path.Put()));
        ASSERT_EQ(S_OK, LoadTypeLib(path.Get(), library_.Put()));
        Catalogue(kShell, kIWshShell3, kEndpoint, true, path.Str());
        ComPtr<ISoapControl> control;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Callward, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_ISoapControl, control.PutVoid()));
        GUID c = kShell, i = kIWshShell3;
        ASSERT_EQ(S_OK, control->CreateInstance(&c, &i, remote_.Put()));
        ASSERT_EQ(S_OK, CoCreateInstance(kShell, nullptr, CLSCTX_INPROC_SERVER, kIWshShell3,
                                         local_.PutVoid()));
    }
    ComPtr<ITypeLib> library_;
    ComPtr<IUnknown> remote_, local_;
};

TEST_F(PlatformClass, ShellPropertiesAndInheritedMethodsAnswerAsTheLocalObject) {
    ShellCalls calls(library_.Get());
    const long getDirectory = calls.Slot(L"CurrentDirectory", INVOKE_PROPERTYGET);
    const long putDirectory = calls.Slot(L"CurrentDirectory", INVOKE_PROPERTYPUT);
    const long regDelete = calls.Slot(L"RegDelete", INVOKE_FUNC);  // IWshShell's
    ASSERT_GT(getDirectory, 6);
    ASSERT_GT(putDirectory, 6);
    ASSERT_GT(regDelete, 6);

    // Each process has a directory of its own: each object is set to the same one first,
    // then read back; the remote one is left as it was found.
    Bstr before;
    ASSERT_EQ(S_OK, CallSlot(remote_.Get(), getDirectory, before.Put()));
    for (const wchar_t* directory : {L"C:\\windows", L"C:\\windows\\system32"}) {
        SCOPED_TRACE(WideToAnsi(directory));
        Bstr wanted(directory), remote, local;
        const HRESULT localPut = CallSlot(local_.Get(), putDirectory, wanted.Get());
        EXPECT_EQ(localPut, CallSlot(remote_.Get(), putDirectory, wanted.Get()));
        const HRESULT localGet = CallSlot(local_.Get(), getDirectory, local.Put());
        EXPECT_EQ(localGet, CallSlot(remote_.Get(), getDirectory, remote.Put()));
        EXPECT_EQ(Units(local.Get()), Units(remote.Get()));
    }
    EXPECT_EQ(S_OK, CallSlot(remote_.Get(), putDirectory, before.Get()));

    // A base's method, whatever the platform makes of it.
    Bstr key(L"HKCU\\Software\\QuenbyNoSuchKey\\");
    EXPECT_EQ(CallSlot(local_.Get(), regDelete, key.Get()),
              CallSlot(remote_.Get(), regDelete, key.Get()));
}

// The platform's object answers a string whose length counts its terminating NUL, a
// character no XML document can hold: the server sends the fault, as for any such string.
TEST_F(PlatformClass, AnExpandedStringEndingInNulIsRefusedByTheServer) {
    ShellCalls calls(library_.Get());
    const long expand = calls.Slot(L"ExpandEnvironmentStrings", INVOKE_FUNC);  // IWshShell's
    ASSERT_GT(expand, 6);
    Bstr text(L"%SystemRoot%\\x"), local, remote;
    ASSERT_EQ(S_OK, CallSlot(local_.Get(), expand, text.Get(), local.Put()));
    const std::wstring units = Units(local.Get());
    ASSERT_FALSE(units.empty());
    if (units.back() != L'\0') {
        // A platform whose answer XML can carry: the remote call gives the same.
        EXPECT_EQ(S_OK, CallSlot(remote_.Get(), expand, text.Get(), remote.Put()));
        EXPECT_EQ(units, Units(remote.Get()));
        return;
    }
    EXPECT_TRUE(FAILED(CallSlot(remote_.Get(), expand, text.Get(), remote.Put())));
    EXPECT_EQ(nullptr, remote.Get());
}

TEST_F(PlatformClass, AMethodTheBridgeDoesNotCarryFailsAtOnceNamingIt) {
    ShellCalls calls(library_.Get());
    const long exec = calls.Slot(L"Exec", INVOKE_FUNC);  // answers an interface pointer
    ASSERT_GT(exec, 6);
    DebugOutputCapture capture;
    Bstr command(L"cmd /c exit 0");
    IUnknown* started = nullptr;
    EXPECT_EQ(QUENBY_E_NOT_CARRIED, CallSlot(remote_.Get(), exec, command.Get(), &started));
    EXPECT_EQ(nullptr, started);
    EXPECT_TRUE(
        capture.Contains("COM error in serialization object while describing Exec, which "
                         "the bridge does not carry 0x80040301\n"))
        << testing::PrintToString(capture.Lines());
}

}  // namespace
