// Changes made at the same time through other objects, threads and processes, and saves
// cut short by a dying process.
#include "catalog_fixture.h"
#include "helper_entries.h"
#include "parse_gate.h"
#include "xml_dom.h"
#include "com_owners.h"

#include <atomic>

#include <random>
#include <thread>
#include <vector>

using namespace quenby;
using namespace quenby::test;

namespace {

// The program path is quoted because it may hold spaces; callers quote their own arguments.
std::wstring Helper(const std::wstring& args) {
    return L"\"" + BinPath(L"catalog_helper.exe") + L"\" " + args;
}

// Gives ~0u when the process is still running after waitMs or its code cannot be read, so a 0 can
// only come from a process that ended with 0.
DWORD ExitCodeOf(ServerProcess& p, DWORD waitMs) {
    if (WaitForSingleObject(p.Process(), waitMs) != WAIT_OBJECT_0) return ~0u;
    DWORD code = ~0u;
    GetExitCodeProcess(p.Process(), &code);
    return code;
}

// Any result but S_OK counts as missing, so a failed lookup shows up as well as an absent entry.
long CountMissing(ISOAPCatalog* cat, const std::wstring& tag, int count) {
    long missing = 0;
    Bstr iid(kHelperIid);
    Variant yes = Dir(true);
    for (int i = 0; i < count; ++i)
        if (cat->IsRegisteredInterface(Bstr(HelperClass(tag, i)).Get(), iid.Get(), *yes.Get()) !=
            S_OK)
            ++missing;
    return missing;
}

}  // namespace

// Threads 0 and 1 share one object, 2 and 3 each make their own, and every thread adds 25 classes
// under its own tag. A save based on an outdated read of the file would drop another thread's
// entries and show up in CountMissing.
TEST_F(CatalogTest, ThreadsAddingThroughOneObjectAndThroughTheirOwnLoseNothing) {
    auto shared = Open();
    constexpr int kPerThread = 25;
    std::vector<std::thread> threads;
    // Sized before the threads start and written by each thread only at its own index, so it needs
    // no lock.
    std::vector<HRESULT> failures(4, S_OK);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Declared before own, so that COM is left only after the object is released.
            ComInit com;
            ComPtr<ISOAPCatalog> own;
            if (t >= 2) own.CreateInstance(CLSID_SOAPCat);  // the path key still names our file
            ISOAPCatalog* cat = t < 2 ? shared.Get() : own.Get();
            if (!cat) {
                failures[t] = E_FAIL;
                return;
            }
            Bstr iid(kHelperIid), tlb(L"C:\\t.tlb");
            Variant yes = Dir(true);
            for (int i = 0; i < kPerThread; ++i) {
                HRESULT hr = cat->Add2(Bstr(HelperClass(L"t" + std::to_wstring(t), i)).Get(),
                                       iid.Get(), tlb.Get(), *yes.Get());
                if (FAILED(hr)) failures[t] = hr;
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(S_OK, failures[t]) << "thread " << t;
        EXPECT_EQ(0, CountMissing(shared.Get(), L"t" + std::to_wstring(t), kPerThread));
    }
}

TEST_F(CatalogTest, TwoProcessesAddingAtOnceLoseNothing) {
    constexpr int kEach = 200;
    ServerProcess a(Helper(L"add \"" + file_ + L"\" A 200"));
    ServerProcess b(Helper(L"add \"" + file_ + L"\" B 200"));
    EXPECT_EQ(0u, ExitCodeOf(a, 300000));
    EXPECT_EQ(0u, ExitCodeOf(b, 300000));
    auto cat = Open();
    EXPECT_EQ(0, CountMissing(cat.Get(), L"A", kEach));
    EXPECT_EQ(0, CountMissing(cat.Get(), L"B", kEach));
    // CountMissing would not notice an entry stored twice, so the elements are counted too: 2 *
    // 200 must give exactly 400.
    auto doc = xml::NewDocument();
    ASSERT_TRUE(xml::LoadFile(doc.Get(), file_));
    EXPECT_EQ(2 * kEach,
              xml::CountElementsByTagName(xml::DocumentElement(doc.Get()).Get(), L"Object"));
}

TEST_F(CatalogTest, AProcessKilledWhileSavingNeverLeavesABrokenFile) {
    // A catalog big enough that each save takes a while.
    {
        auto cat = Open();
        Bstr iid(kHelperIid), tlb(L"C:\\big.tlb");
        Variant yes = Dir(true);
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ(S_OK, cat->Add2(Bstr(HelperClass(L"keep", i)).Get(), iid.Get(), tlb.Get(),
                                      *yes.Get()));
    }
    // The fixed seed gives the same delays in every run, though not the same point within a save.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delay(50, 600);
    for (int round = 0; round < 15; ++round) {
        SCOPED_TRACE(round);
        ServerProcess churn(Helper(L"churn \"" + file_ + L"\""));
        Sleep(static_cast<DWORD>(delay(random)));
        // If the helper had already ended, the round would not have interrupted anything.
        ASSERT_TRUE(churn.Running()) << churn.Output();
        churn.Stop();
        auto doc = xml::NewDocument();
        ASSERT_TRUE(xml::LoadFile(doc.Get(), file_));
        // Each class here has one interface. A kill between the helper's Add2 and Remove leaves
        // its own entry behind, so 301 elements less 1 is right, as is 300 less 0.
        EXPECT_EQ(300,
                  xml::CountElementsByTagName(xml::DocumentElement(doc.Get()).Get(), L"Interface") -
                      (xml::SelectNode(doc.Get(),
                                       L"Catalog/Object[@CLSID='{C0000000-0000-0000-0000-"
                                       L"00000000C0DE}']")
                           ? 1
                           : 0));
    }
    auto cat = Open();
    EXPECT_EQ(0, CountMissing(cat.Get(), L"keep", 300));
}

// The catalog's module parses with its own copy of the DOM layer, and the platform's parser
// is one per process: a parse held alone here keeps the catalog's loads waiting, and a broken
// catalog file loaded on four threads beside malformed text on four more stays harmless.
TEST_F(CatalogTest, ItsLoadsShareTheProcessWideParseGate) {
    WriteCatalog(kEmptyCatalog);
    ComPtr<ISOAPCatalog> cat = Open();
    std::atomic<bool> answered{false};
    // Declared outside the block because the call can finish only once the gate is gone. It is
    // joined after the block; joining inside would wait for ever.
    std::thread caller;
    {
        xml::ParseGate alone;
        caller = std::thread([&] {
            ComInit c;
            cat->IsRegisteredObject(Bstr(L"{00000000-0000-0000-0000-000000000001}").Get());
            answered = true;
        });
        // Gives the caller time to reach the load and, if it did not share the gate, to finish it.
        Sleep(300);
        EXPECT_FALSE(answered.load());
    }
    caller.join();
    EXPECT_TRUE(answered.load());

    WriteCatalog("<Catalog><Object CLSID=\"{X}\"></Catalog>");
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            ComInit c;
            ComPtr<ISOAPCatalog> own = Open();
            auto doc = xml::NewDocument();
            Bstr clsid(L"{X}");
            for (int i = 0; i < 300; ++i) {
                if (t % 2 == 0) {
                    // Even S_FALSE counts as wrong: this file does not parse, so a lookup must
                    // fail, not report an absent class.
                    if (SUCCEEDED(own->IsRegisteredObject(clsid.Get()))) ++wrong;
                } else if (xml::LoadText(doc.Get(), L"<a><b></a>")) {
                    ++wrong;
                }
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(0, wrong.load());
}
