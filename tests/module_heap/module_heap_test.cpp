#include "system_owners.h"
#include "wine_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

using namespace quenby;

namespace {

using NewFn = void*(__cdecl*)(std::size_t);
using DeleteFn = void(__cdecl*)(void*);

// Loads the module anew for each test, so that each starts with nothing kept.
class ModuleHeap : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(Load()); }
    void TearDown() override {
        if (module_) FreeLibrary(module_);
    }
    bool Load() {
        module_ = LoadLibraryW(test::BinPath(L"heap_probe.dll").c_str());
        if (!module_) return false;
        newFn_ = reinterpret_cast<NewFn>(Export("ProbeNew"));
        deleteFn_ = reinterpret_cast<DeleteFn>(Export("ProbeDelete"));
        return newFn_ && deleteFn_;
    }

  public:
    void* New(std::size_t n) const { return newFn_(n); }
    void Delete(void* p) const { deleteFn_(p); }

  protected:
    void (*Export(const char* name))() {
        return reinterpret_cast<void (*)()>(GetProcAddress(module_, name));
    }

    HMODULE module_ = nullptr;
    NewFn newFn_ = nullptr;
    DeleteFn deleteFn_ = nullptr;
};

DWORD WINAPI RunJob(void* job) {
    (*static_cast<const std::function<void()>*>(job))();
    return 0;
}

// Runs each job on a thread of its own, at once, and waits for them all.
void OnThreads(const std::vector<std::function<void()>>& jobs) {
    std::vector<Handle> threads;
    for (const auto& job : jobs) {
        threads.emplace_back(CreateThread(nullptr, 0, &RunJob,
                                          const_cast<std::function<void()>*>(&job), 0, nullptr));
        ASSERT_TRUE(threads.back().Valid());
    }
    for (auto& t : threads) ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t.Get(), 60000));
}

// Committed private memory of this process, region by region (this platform's process
// memory counters answer 0 for it).
SIZE_T PrivateBytes() {
    SIZE_T total = 0;
    MEMORY_BASIC_INFORMATION m;
    for (const char* at = nullptr; VirtualQuery(at, &m, sizeof(m)) == sizeof(m);
         at = static_cast<const char*>(m.BaseAddress) + m.RegionSize) {
        if (m.State == MEM_COMMIT && m.Type == MEM_PRIVATE) total += m.RegionSize;
        if (static_cast<const char*>(m.BaseAddress) + m.RegionSize < at) break;
    }
    return total;
}

constexpr SIZE_T kMB = 1024 * 1024;

}  // namespace

// Sizes on both sides of each kept size and of the largest one, new and given again.
TEST_F(ModuleHeap, SizesAroundEachKeptSizeGetSeparateAlignedBlocks) {
    std::vector<std::size_t> sizes = {0, 1, 7, 8, 9, 300, 4096, 70000};
    for (std::size_t s = 16; s <= 272; s += 16)
        for (std::size_t d : {s - 1, s, s + 1}) sizes.push_back(d);
    for (int round = 0; round < 3; ++round) {
        std::vector<unsigned char*> blocks;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            auto* p = static_cast<unsigned char*>(New(sizes[i]));
            ASSERT_NE(nullptr, p);
            EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(p) % 8) << sizes[i];
            std::memset(p, static_cast<int>(i & 0xff), sizes[i]);
            blocks.push_back(p);
        }
        for (std::size_t i = 0; i < sizes.size(); ++i)
            for (std::size_t b = 0; b < sizes[i]; ++b)
                ASSERT_EQ(static_cast<unsigned char>(i & 0xff), blocks[i][b])
                    << "size " << sizes[i] << " byte " << b << " round " << round;
        for (auto* p : blocks) Delete(p);
    }
}

// An allocation may come between a call that fails and the look at its error.
TEST_F(ModuleHeap, TheThreadsLastErrorStaysAsItWas) {
    DWORD afterFirstNew = 0, afterDelete = 0, afterWarmNew = 0;
    OnThreads({[&] {
        SetLastError(12345);
        void* p = New(40);  // the thread's first: what it keeps is made here
        afterFirstNew = GetLastError();
        SetLastError(23456);
        Delete(p);
        afterDelete = GetLastError();
        SetLastError(34567);
        p = New(40);
        afterWarmNew = GetLastError();
        Delete(p);
    }});
    EXPECT_EQ(12345u, afterFirstNew);
    EXPECT_EQ(23456u, afterDelete);
    EXPECT_EQ(34567u, afterWarmNew);
}

// Each thread fills all it may keep; a thread that ends gives it back.
TEST_F(ModuleHeap, WhatEndedThreadsKeptGoesBack) {
    auto fill = [this] {
        std::vector<void*> blocks;
        for (std::size_t size = 16; size <= 256; size += 16)
            for (int i = 0; i < 64; ++i) blocks.push_back(New(size));
        for (void* p : blocks) Delete(p);
    };
    for (int i = 0; i < 20; ++i) OnThreads({fill});
    const SIZE_T before = PrivateBytes();
    // Kept and never given back, this would be about 70 KB a thread: 70 MB in all.
    for (int i = 0; i < 250; ++i) OnThreads({fill, fill, fill, fill});
    const SIZE_T after = PrivateBytes();
    EXPECT_LT(after, before + 16 * kMB) << before << " -> " << after;
}

// Blocks made on one thread and freed on another go back to the heap they came from.
TEST_F(ModuleHeap, BlocksFreedOnAnotherThreadGoBack) {
    constexpr int kBlocks = 20000;
    std::vector<void*> blocks(kBlocks);
    const auto make = [&] {
        for (auto& p : blocks) {
            p = New(48);
            std::memset(p, 0x5a, 48);
        }
    };
    const auto give = [&] {
        for (void* p : blocks) Delete(p);
    };
    OnThreads({make});
    OnThreads({give});
    const SIZE_T before = PrivateBytes();
    // Blocks that never went back would be about 1.3 MB a round: 26 MB in all.
    for (int round = 0; round < 20; ++round) {
        OnThreads({make});
        OnThreads({give});
    }
    const SIZE_T after = PrivateBytes();
    EXPECT_LT(after, before + 8 * kMB) << before << " -> " << after;
}

// A thread that lives on keeps a bounded number of blocks of each size: what it frees beyond
// that serves allocations of other sizes.
TEST_F(ModuleHeap, ALongLivedThreadKeepsFewBlocksOfEachSize) {
    constexpr int kBlocks = 20000;
    SIZE_T afterOne = 0, afterAll = 0;
    OnThreads({[&] {
        std::vector<void*> blocks(kBlocks);
        for (std::size_t size = 16; size <= 256; size += 16) {
            for (auto& p : blocks) p = New(size);
            for (void* p : blocks) Delete(p);
            if (size == 16) afterOne = PrivateBytes();
        }
        afterAll = PrivateBytes();
    }});
    // All kept, the sixteen sizes would hold about 45 MB.
    EXPECT_LT(afterAll, afterOne + 16 * kMB) << afterOne << " -> " << afterAll;
}

// The module goes while threads that used it still run: they end later without calling it.
TEST_F(ModuleHeap, ThreadsEndSafelyAfterTheModuleUnloads) {
    Handle go(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(go.Valid());
    constexpr int kThreads = 4;
    Handle filled[kThreads];
    std::vector<Handle> threads;
    struct Job {
        const ModuleHeap* test;
        HANDLE filled;
        HANDLE go;
    };
    std::vector<Job> jobs;
    for (auto& f : filled) {
        f.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        jobs.push_back({this, f.Get(), go.Get()});
    }
    struct Run {
        static DWORD WINAPI Fill(void* p) {
            auto* j = static_cast<Job*>(p);
            std::vector<void*> blocks;
            for (int i = 0; i < 200; ++i) blocks.push_back(j->test->New(16 + i % 240));
            for (void* b : blocks) j->test->Delete(b);
            SetEvent(j->filled);
            WaitForSingleObject(j->go, INFINITE);
            return 7;
        }
    };
    for (auto& job : jobs) {
        threads.emplace_back(CreateThread(nullptr, 0, &Run::Fill, &job, 0, nullptr));
        ASSERT_TRUE(threads.back().Valid());
    }
    for (auto& f : filled) ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(f.Get(), 60000));

    ASSERT_TRUE(FreeLibrary(module_));
    module_ = nullptr;
    ASSERT_EQ(nullptr, GetModuleHandleW(L"heap_probe.dll")) << "the module did not unload";
    SetEvent(go.Get());
    for (auto& t : threads) {
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t.Get(), 60000));
        DWORD code = 0;
        ASSERT_TRUE(GetExitCodeThread(t.Get(), &code));
        EXPECT_EQ(7u, code);
    }
    // Loaded again, it starts over.
    ASSERT_TRUE(Load());
    void* p = New(100);
    ASSERT_NE(nullptr, p);
    Delete(p);
}
