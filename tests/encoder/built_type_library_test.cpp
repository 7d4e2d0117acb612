// Methods that an IDL compiler will not write, built in memory with the platform's
// type-library writer.
#include "encoder_test_support.h"
#include "method_encoder.h"
#include "wine_test.h"
#include "com_owners.h"
#include "errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quenby;
using namespace quenby::test;
using namespace quenby::test::enc;
using quenby::encoder::MethodEncoder;

namespace {

// Builds a type library in memory from a list of parameter flags and checks what MethodEncoder
// makes of its single method. BuildLibrary supplies the library, Encode runs the engine on it with
// a new stream, and the tests parse the bytes or compare the stack size. Run is always asked for
// as slot 3, because the three methods of IUnknown come before it.
const wchar_t kBuilt[] = L"{5C7A0E01-4D2B-4C1A-9E11-0000000000B2}";

// One interface IBuilt : IUnknown with one method Run whose parameters are all long and
// carry the given flags; every parameter is named.
ComPtr<ITypeLib> BuildLibrary(const std::vector<USHORT>& flags) {
    // The path serves only as a name: nothing here saves the library, which lives on in memory
    // through the returned pointer after the directory object is gone.
    TempDir dir;
    ComPtr<ICreateTypeLib2> lib;
    Check(CreateTypeLib2(SYS_WIN32, dir.File(L"built.tlb").c_str(), lib.Put()));
    Check(lib->SetGuid(Guid(L"{5C7A0E01-4D2B-4C1A-9E11-0000000000B1}")));
    Check(lib->SetName(const_cast<LPOLESTR>(L"Built")));

    ComPtr<ICreateTypeInfo> info;
    Check(lib->CreateTypeInfo(const_cast<LPOLESTR>(L"IBuilt"), TKIND_INTERFACE, info.Put()));
    Check(info->SetGuid(Guid(kBuilt)));
    ComPtr<ITypeLib> stdole;
    // IUnknown has to be described somewhere before it can be the base. Its description is taken
    // from the standard library and linked in, which puts three inherited slots in front of Run.
    Check(LoadTypeLib(L"stdole2.tlb", stdole.Put()));
    ComPtr<ITypeInfo> unknown;
    Check(stdole->GetTypeInfoOfGuid(IID_IUnknown, unknown.Put()));
    HREFTYPE ref = 0;
    Check(info->AddRefTypeInfo(unknown.Get(), &ref));
    Check(info->AddImplType(0, ref));

    // The elements start out zeroed, so a parameter carries its type and the given flags and
    // nothing else, not even a default value for an optional one.
    std::vector<ELEMDESC> params(flags.size());
    for (size_t i = 0; i < flags.size(); ++i) {
        params[i].tdesc.vt = VT_I4;
        params[i].paramdesc.wParamFlags = flags[i];
    }
    FUNCDESC fd = {};
    fd.memid = 0x60010000;
    fd.funckind = FUNC_PUREVIRTUAL;
    fd.invkind = INVOKE_FUNC;
    fd.callconv = CC_STDCALL;
    fd.cParams = static_cast<SHORT>(flags.size());
    fd.lprgelemdescParam = params.empty() ? nullptr : params.data();
    fd.elemdescFunc.tdesc.vt = VT_HRESULT;
    Check(info->AddFuncDesc(0, &fd));

    std::vector<std::wstring> text{L"Run"};
    for (size_t i = 0; i < flags.size(); ++i) text.push_back(L"p" + std::to_wstring(i));
    // Pointers are taken only when all names are in place; adding another string could move the
    // earlier ones and leave the pointers dangling.
    std::vector<LPOLESTR> names;
    for (auto& t : text) names.push_back(&t[0]);
    Check(info->SetFuncAndParamNames(0, names.data(), static_cast<UINT>(names.size())));
    // Comes after the method has been added, since this step assigns the places in the vtable.
    Check(info->LayOut());

    ComPtr<ITypeLib> result;
    Check(lib.As(result));
    return result;
}

class BuiltTypeLibraryTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(com_.hr())); }
    HRESULT Encode(ITypeLib* tl) {
        stream_ = NewStream();
        return engine_.EncodeBySlot(tl, Guid(kAnyClsid), Guid(kBuilt), 3, &stackSize_,
                                    stream_.Get());
    }
    ComInit com_;
    MethodEncoder engine_;
    ComPtr<IStream> stream_;
    // A mark rather than a size: if 77 is still there after a call, the engine did not write to
    // it.
    LONG stackSize_ = 77;
};

TEST_F(BuiltTypeLibraryTest, AParameterFlaggedNeitherWayHasNoDirectionByte) {
    ComPtr<ITypeLib> tl =
        BuildLibrary({PARAMFLAG_FIN, 0, PARAMFLAG_FOUT, PARAMFLAG_FIN | PARAMFLAG_FOUT,
                      PARAMFLAG_FIN | PARAMFLAG_FOPT});
    ASSERT_EQ(S_OK, Encode(tl.Get()));
    const std::string bytes = StreamBytes(stream_.Get());
    Description d = Parse(bytes);
    ASSERT_EQ("", d.error) << Hex(bytes);
    ASSERT_EQ(5u, d.parameters.size());
    // In gives 0x04, out 0x08 and both together 0x10; -1 stands for no byte at all. The optional
    // flag of the last parameter changes nothing.
    const int expected[] = {0x04, -1, 0x08, 0x10, 0x04};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(expected[i], d.parameters[i].direction) << i;
    // The unflagged entry starts straight with its type code.
    const std::string entry = std::string("\x14p1", 3) + std::string(1, '\0');
    // Ties the entry to the end of the name before it, so a direction byte slipped in between
    // would break the match.
    EXPECT_NE(std::string::npos, bytes.find(std::string("p0", 2) + '\0' + entry));
    // 4 bytes to begin with and 4 for each of the five parameters, whatever their direction.
    EXPECT_EQ(24, stackSize_);
}

TEST_F(BuiltTypeLibraryTest, SixtyThreeParametersAreTheMostThatKeepTheirNames) {
    ComPtr<ITypeLib> tl = BuildLibrary(std::vector<USHORT>(63, PARAMFLAG_FIN));
    ASSERT_EQ(S_OK, Encode(tl.Get()));
    Description d = Parse(StreamBytes(stream_.Get()));
    ASSERT_EQ("", d.error);
    ASSERT_EQ(63u, d.parameters.size());
    EXPECT_EQ(63, d.parameterCount);
    EXPECT_EQ("p62", d.parameters[62].name);
    EXPECT_EQ(4 + 63 * 4, stackSize_);

    // More would have to go without names, so such a method is refused.
    ComPtr<ITypeLib> tooMany = BuildLibrary(std::vector<USHORT>(64, PARAMFLAG_FIN));
    // Sets the mark again, because the successful call above left 256 in it.
    stackSize_ = 77;
    EXPECT_EQ(E_INVALIDARG, Encode(tooMany.Get()));
    EXPECT_EQ(77, stackSize_);
    LONG slot = 0;
    // The way in by name must refuse the method too, and for its size: "run" does find Run, as
    // case does not count.
    EXPECT_EQ(E_INVALIDARG, engine_.EncodeByName(tooMany.Get(), Guid(kAnyClsid), Guid(kBuilt),
                                                 L"run", &slot, &stackSize_, stream_.Get()));
}

}  // namespace
