// The call through a vtable slot: argument order, callee-cleaned stack, results.
#include "vtable_call.h"

#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace quenby::extension;

namespace {

// What the callee received, kept in a global because the called functions have nowhere else to
// report it.
struct Seen {
    void* self = nullptr;
    int a = 0;
    short b = 0;
    float c = 0;
    BSTR d = nullptr;
} g_seen;

// Laid out like a COM object: the pointer to the method table is its first and only member.
struct FakeObject {
    void** vtable;
};

HRESULT __stdcall Mixed(FakeObject* self, int a, short b, float c, BSTR d, long* out) {
    g_seen.self = self;
    g_seen.a = a;
    g_seen.b = b;
    g_seen.c = c;
    g_seen.d = d;
    *out = a + b;
    return 0x12345678;
}

HRESULT __stdcall NoArguments(FakeObject* self) {
    g_seen.self = self;
    return E_FAIL;
}

// Removes nothing from the stack, as a method declared with the wrong convention would.
HRESULT __cdecl CallerCleans(FakeObject*, int a, int b) { return a - b; }

// The first three entries stand where IUnknown's methods would be, so Mixed is slot 3, NoArguments
// 4 and CallerCleans 5.
void* g_vtable[] = {nullptr,
                    nullptr,
                    nullptr,
                    reinterpret_cast<void*>(&Mixed),
                    reinterpret_cast<void*>(&NoArguments),
                    reinterpret_cast<void*>(&CallerCleans)};

// One argument slot is 32 bits wide, so a pointer fits whole only in a 32-bit build.
std::uint32_t Slot(const void* p) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
}

}  // namespace

TEST(VtableCall, PassesEveryArgumentInDeclarationOrder) {
    FakeObject object{g_vtable};
    long out = 0;
    float c = 2.5f;
    std::uint32_t cBits;
    // The float's bits are copied as they are; a cast would convert 2.5 to the integer 2.
    std::memcpy(&cBits, &c, 4);
    BSTR d = SysAllocString(L"text");
    // 0xFFFE fills the slot of a short and must be read as -2, which makes the sum written through
    // out 40 - 2 = 38.
    std::vector<std::uint32_t> slots = {Slot(&object), 40, 0xFFFE, cBits, Slot(d), Slot(&out)};
    EXPECT_EQ(0x12345678, CallVtableSlot(3, slots));
    EXPECT_EQ(&object, g_seen.self);
    EXPECT_EQ(40, g_seen.a);
    EXPECT_EQ(-2, g_seen.b);
    EXPECT_EQ(2.5f, g_seen.c);
    EXPECT_EQ(d, g_seen.d);
    EXPECT_EQ(38, out);
    SysFreeString(d);
}

TEST(VtableCall, CallsAMethodWithoutArgumentsAndReturnsItsFailure) {
    FakeObject object{g_vtable};
    // Clears what an earlier test left, so self can only come from this call.
    g_seen = Seen();
    EXPECT_EQ(E_FAIL, CallVtableSlot(4, {Slot(&object)}));
    EXPECT_EQ(&object, g_seen.self);
}

TEST(VtableCall, SurvivesACalleeThatLeavesItsArguments) {
    FakeObject object{g_vtable};
    // Many calls in a row: a stack left unbalanced would soon break this frame.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(i - 3, CallVtableSlot(5, {Slot(&object), static_cast<std::uint32_t>(i), 3}));
}

// An object address of 0 must be answered with E_POINTER, as there is no table to read a method
// from.
TEST(VtableCall, RefusesAMissingObject) { EXPECT_EQ(E_POINTER, CallVtableSlot(3, {0})); }
