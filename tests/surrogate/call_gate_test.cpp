// The gate alone, with a handler of the test's own: whatever size the handler names is
// exactly what leaves the caller's stack, and the registers a caller relies on survive.
#include "call_gate.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <vector>

using quenby::surrogate::CallView;
using quenby::surrogate::kThunkCount;

namespace {

struct ProbeResult {
    uint32_t eax;
    int32_t removed;
    uint32_t ebx, esi, edi, ebp;
};

// What the test handler answers and what it saw.
struct Target {
    uint32_t size = 0;
    int32_t result = 0;
    uint32_t seenOffset = 0;
    void* seenSelf = nullptr;
    std::vector<uint32_t> seenArgs;
    int argCells = 0;
};

}  // namespace

extern "C" void ProbeCall(const void* fn, const uint32_t* cells, uint32_t count, ProbeResult* out);

extern "C" void InterceptedCallHandler(CallView* view) {
    auto* t = static_cast<Target*>(view->self);
    t->seenSelf = view->self;
    t->seenOffset = view->slotOffset;
    t->seenArgs.assign(view->arguments, view->arguments + t->argCells);
    view->result = t->result;
    view->stackSize = t->size;
}

namespace {

// The thunk of a slot, in the default table's range or past it.
const void* Thunk(int slot) {
    return slot <= quenby::surrogate::kLastThunkSlot
               ? g_methodThunks[slot - 3]
               : g_wideMethodThunks[slot - quenby::surrogate::kLastThunkSlot - 1];
}

ProbeResult Probe(int slot, Target& t, std::vector<uint32_t> args) {
    std::vector<uint32_t> cells;
    cells.push_back(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&t)));
    cells.insert(cells.end(), args.begin(), args.end());
    t.argCells = static_cast<int>(args.size());
    ProbeResult r{};
    ProbeCall(Thunk(slot), cells.data(), static_cast<uint32_t>(cells.size()), &r);
    return r;
}

TEST(CallGate, RemovesExactlyTheNamedBytesAndKeepsCalleeSavedRegisters) {
    struct Case {
        uint32_t size;
        int32_t result;
        std::vector<uint32_t> args;
    };
    const Case cases[] = {
        {16, 0, {1, 2, 3}},                                      // this and three longs
        {16, static_cast<int32_t>(0x80070005), {7, 8, 9}},       // a failure changes nothing
        {4, 1, {}},                                              // the interface pointer alone
        {20, 0, {0x11, 0x22, 0x33, 0x44}},                       // a double and two longs
        {4 + 4 * 29, 0, std::vector<uint32_t>(29, 0xABCDEF01)},  // a long argument list
    };
    for (const auto& c : cases) {
        Target t;
        t.size = c.size;
        t.result = c.result;
        ProbeResult r = Probe(7, t, c.args);
        EXPECT_EQ(static_cast<int32_t>(c.size), r.removed) << c.size;
        EXPECT_EQ(static_cast<uint32_t>(c.result), r.eax);
        EXPECT_EQ(0x11111111u, r.ebx);
        EXPECT_EQ(0x22222222u, r.esi);
        EXPECT_EQ(0x33333333u, r.edi);
        EXPECT_EQ(0x44444444u, r.ebp);
        EXPECT_EQ(c.args, t.seenArgs);
        EXPECT_EQ(&t, t.seenSelf);
    }
}

TEST(CallGate, DoubleArgumentLeavesFourBytesMoreThanLong) {
    // (this, double, long) against (this, long, long): 16 against 12 bytes.
    Target withDouble, withLong;
    withDouble.size = 16;
    withLong.size = 12;
    ProbeResult d = Probe(5, withDouble, {0, 0x40040000, 3});
    ProbeResult l = Probe(5, withLong, {2, 3});
    EXPECT_EQ(16, d.removed);
    EXPECT_EQ(12, l.removed);
    EXPECT_EQ(4, d.removed - l.removed);
}

TEST(CallGate, EveryThunkHandsOnItsOwnSlotOffset) {
    for (int slot = 3; slot < quenby::surrogate::kMostSlots; ++slot) {
        Target t;
        t.size = 8;
        t.result = slot;
        ProbeResult r = Probe(slot, t, {static_cast<uint32_t>(slot * 100)});
        EXPECT_EQ(static_cast<uint32_t>(4 * slot), t.seenOffset) << slot;
        EXPECT_EQ(static_cast<uint32_t>(slot), r.eax);
        EXPECT_EQ(8, r.removed);
        ASSERT_EQ(1u, t.seenArgs.size());
        EXPECT_EQ(static_cast<uint32_t>(slot * 100), t.seenArgs[0]);
    }
    for (int i = 0; i < kThunkCount; ++i)
        for (int j = i + 1; j < kThunkCount; ++j) EXPECT_NE(g_methodThunks[i], g_methodThunks[j]);
    std::set<const void*> wide;
    for (int slot = 3; slot < quenby::surrogate::kMostSlots; ++slot) wide.insert(Thunk(slot));
    EXPECT_EQ(static_cast<size_t>(quenby::surrogate::kMostSlots - 3), wide.size());
}

// A compiled stdcall caller through the thunks: the compiler's own view of its frame must
// hold after each call, so locals read back intact and a loop of calls does not drift.
TEST(CallGate, CompiledStdcallCallersSeeTheirFrameIntact) {
    Target t;
    t.size = 16;
    t.result = 42;
    t.argCells = 3;
    using Fn = HRESULT(__stdcall*)(void*, double, long);
    auto fn = reinterpret_cast<Fn>(g_methodThunks[9 - 3]);
    volatile double keepD = 1.25;
    volatile long keepL = 77;
    HRESULT hr = fn(&t, 2.5, 6);
    EXPECT_EQ(42, hr);
    EXPECT_EQ(36u, t.seenOffset);
    ASSERT_EQ(3u, t.seenArgs.size());
    double seen;
    memcpy(&seen, t.seenArgs.data(), sizeof(seen));
    EXPECT_EQ(2.5, seen);
    EXPECT_EQ(6u, t.seenArgs[2]);
    long sum = 0;
    for (long i = 0; i < 1000; ++i) sum += fn(&t, 0.5, i) == 42 ? 1 : 0;
    EXPECT_EQ(1000, sum);
    EXPECT_EQ(1.25, keepD);
    EXPECT_EQ(77, keepL);
}

}  // namespace
