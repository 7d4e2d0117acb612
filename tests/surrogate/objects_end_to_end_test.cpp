// Objects that live per client object, through the whole remote call: this client prefix,
// and a server prefix whose web server serves the state keeper's tallies per client object
// with a lease of kLeaseMs and at most kLimit objects (objects_server_setup.cpp).
#include "http_client.h"
#include "state_keeper.h"
#include "surrogate_fixture.h"

#include <cctype>
#include <thread>
#include <vector>

using namespace quenby;
using namespace quenby::test;

namespace {

constexpr DWORD kLeaseMs = 3000;
constexpr long kLimit = 6;

const std::wstring kEndpoint = L"http://" + LocalAddress(TestPort(0)) + L"/Objects";

struct Kind {
    const char* name;
    const CLSID* clsid;
};
const Kind kKinds[] = {{"both-threaded", &CLSID_Tally},
                       {"apartment-threaded", &CLSID_ApartmentTally}};

class Objects : public SurrogateTest {
  protected:
    void SetUp() override {
        SurrogateTest::SetUp();
        const std::wstring tlb = BinPath(L"StateKeeper.dll");
        for (const Kind& k : kKinds) {
            Catalogue(*k.clsid, IID_ITally, kEndpoint, true, tlb);
            Catalogue(*k.clsid, IID_INamed, kEndpoint, true, tlb);
        }
        Catalogue(CLSID_TallyWatch, IID_ITallyWatch, kEndpoint, true, tlb);
    }
    // The tallies alive in the serving process, asked of a watch made for the one request.
    long Live() {
        ComPtr<ITallyWatch> watch;
        EXPECT_EQ(S_OK, Delegate(CLSID_TallyWatch, watch));
        long n = -1;
        if (watch) {
            EXPECT_EQ(S_OK, watch->Live(&n));
        }
        return n;
    }
    // A surrogate whose first call has made its server object.
    ComPtr<ITally> Started(REFCLSID clsid, long first = 0) {
        ComPtr<ITally> t;
        EXPECT_EQ(S_OK, Delegate(clsid, t));
        long total = 0;
        if (t) {
            EXPECT_EQ(S_OK, t->Add(first, &total));
        }
        return t;
    }
    // The surrogate's other interface, asked of its object (its interfaces answer for
    // themselves and the object only).
    static ComPtr<INamed> Named(ITally* tally) {
        ComPtr<IUnknown> object;
        ComPtr<INamed> named;
        EXPECT_EQ(S_OK, tally->QueryInterface(IID_IUnknown, object.PutVoid()));
        if (object) {
            EXPECT_EQ(S_OK, object->QueryInterface(IID_INamed, named.PutVoid()));
        }
        return named;
    }
    // The object identifier in the last answer's dump.
    std::string DumpedId() {
        const std::string text = ReadFileBytes(dir_.File(L"response.xml")).value_or("");
        const std::string tag = "<COM:Object xmlns:COM=\"urn:schemas-quenby-com:COM\">";
        const size_t at = text.find(tag);
        return at == std::string::npos ? std::string() : text.substr(at + tag.size(), 32);
    }
};

TEST_F(Objects, ASurrogatesObjectKeepsItsStateAcrossCallsAndInterfaces) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        ComPtr<ITally> tally;
        ASSERT_EQ(S_OK, Delegate(*k.clsid, tally));
        long total = 0;
        EXPECT_EQ(S_OK, tally->Add(5, &total));
        EXPECT_EQ(5, total);
        EXPECT_EQ(S_OK, tally->Add(7, &total));
        EXPECT_EQ(12, total);
        ComPtr<INamed> named = Named(tally.Get());
        ASSERT_TRUE(named);
        EXPECT_EQ(S_OK, named->SetName(Bstr(L"kept").Get()));
        // From another thread, through the other interface.
        std::thread([&] {
            ComInit mta;
            Bstr name;
            EXPECT_EQ(S_OK, named->GetName(name.Put()));
            EXPECT_EQ(L"kept", name.Str());
            long t = 0;
            EXPECT_EQ(S_OK, tally->Add(1, &t));
            EXPECT_EQ(13, t);
        }).join();
    }
}

TEST_F(Objects, TwoSurrogatesReachTwoObjects) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        ComPtr<ITally> a = Started(*k.clsid, 1), b = Started(*k.clsid, 10);
        ASSERT_TRUE(a && b);
        long ta = 0, tb = 0;
        EXPECT_EQ(S_OK, a->Add(2, &ta));
        EXPECT_EQ(S_OK, b->Add(20, &tb));
        EXPECT_EQ(3, ta);
        EXPECT_EQ(30, tb);
    }
}

TEST_F(Objects, TheFinalReleaseFreesTheServerObjectAtOnce) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        const long before = Live();
        ComPtr<ITally> tally = Started(*k.clsid);
        ComPtr<INamed> named = Named(tally.Get());
        ASSERT_TRUE(named);
        EXPECT_EQ(before + 1, Live());
        tally.Reset();
        EXPECT_EQ(before + 1, Live()) << "the other interface still holds the surrogate";
        named.Reset();
        EXPECT_EQ(before, Live());
    }
}

TEST_F(Objects, AClientThatEndsWithoutReleasingReleasesItsObjectsAsItGoes) {
    const long before = Live();
    std::string out;
    ASSERT_EQ(0u, RunProgram(L"\"" + BinPath(L"abandoning_client.exe") + L"\"", &out)) << out;
    EXPECT_NE(std::string::npos, out.find("total 1")) << out;
    EXPECT_EQ(before, Live());
}

TEST_F(Objects, TheIdentifierTravelsInAHeaderEntryAndPerRequestCallsCarryNone) {
    SetDumpFiles(dir_.File(L"request.xml"), dir_.File(L"response.xml"));
    Live();
    EXPECT_EQ(std::string::npos,
              ReadFileBytes(dir_.File(L"request.xml")).value_or("").find("COM:Object"));
    EXPECT_EQ("", DumpedId()) << "a class served per request gets no identifier";

    ComPtr<ITally> tally = Started(CLSID_Tally);
    ASSERT_TRUE(tally);
    const std::string id = DumpedId();
    ASSERT_EQ(32u, id.size());
    for (char c : id) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c))) << id;
    EXPECT_EQ(std::string::npos,
              ReadFileBytes(dir_.File(L"request.xml")).value_or("").find("COM:Object"))
        << "the first call names no object";
    long total = 0;
    EXPECT_EQ(S_OK, tally->Add(1, &total));
    const std::string request = ReadFileBytes(dir_.File(L"request.xml")).value_or("");
    EXPECT_NE(std::string::npos, request.find(">" + id + "</COM:Object>")) << request;
    EXPECT_EQ("", DumpedId()) << "a later answer names the object in its HTTP header only";

    // Another surrogate's object has another identifier.
    ComPtr<ITally> other = Started(CLSID_Tally);
    EXPECT_NE(id, DumpedId());
}

TEST_F(Objects, AnIdentifierNotHeldForTheClassIsRefusedAsLost) {
    SetDumpFiles(dir_.File(L"request.xml"), dir_.File(L"response.xml"));
    ComPtr<ITally> tally = Started(CLSID_Tally, 40);
    ASSERT_TRUE(tally);
    const std::string id = DumpedId();
    ASSERT_EQ(32u, id.size());
    std::string guessed = id;
    guessed[31] = guessed[31] == '0' ? '1' : '0';

    auto call = [&](const std::wstring& clsid, const std::string& entryId,
                    const std::string& httpId) {
        const std::string body =
            "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
            "xmlns:COM=\"urn:schemas-quenby-com:COM\"><SOAP-ENV:Header><COM:CLSID>" +
            WideToAnsi(clsid) + "</COM:CLSID><COM:Object>" + entryId +
            "</COM:Object></SOAP-ENV:Header><SOAP-ENV:Body><m:Add xmlns:m=\"urn:x\"><n>2</n>"
            "</m:Add></SOAP-ENV:Body></SOAP-ENV:Envelope>";
        std::string headers =
            "Content-Type: text/xml\r\nSOAPAction: " + WideToAnsi(Text(IID_ITally)) + "#Add\r\n";
        if (!httpId.empty()) headers += "Quenby-Object: " + httpId + "\r\n";
        HttpClient client(TestPort(0));
        return client.Exchange(Post("/Objects", body, headers));
    };
    struct Case {
        const char* what;
        std::wstring clsid;
        std::string entryId, httpId;
        int status;
        std::string lost;  // the Quenby-Object-Lost header
    };
    const Case cases[] = {
        {"the object's own", Text(CLSID_Tally), id, id, 200, ""},
        {"without the HTTP header", Text(CLSID_Tally), id, "", 200, ""},
        {"a guessed identifier", Text(CLSID_Tally), guessed, guessed, 500, guessed},
        {"held for another class", Text(CLSID_ApartmentTally), id, id, 500, id},
        {"not an identifier at all", Text(CLSID_Tally), "1234", "", 500, "1234"},
        {"HTTP header naming another object", Text(CLSID_Tally), id, guessed, 500, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpResponse r = call(c.clsid, c.entryId, c.httpId);
        EXPECT_EQ(c.status, r.status) << r.body;
        EXPECT_EQ(c.lost, r.Header("Quenby-Object-Lost"));
        EXPECT_EQ(c.status == 200 ? id : "", r.Header("Quenby-Object"));
        if (c.status == 200) {
            // A later answer names the object in its HTTP header only.
            EXPECT_EQ(std::string::npos, r.body.find("COM:Object")) << r.body;
            EXPECT_NE(std::string::npos, r.body.find("<total>")) << r.body;
        }
    }
    // Only the two accepted calls reached the object.
    long total = 0;
    EXPECT_EQ(S_OK, tally->Add(0, &total));
    EXPECT_EQ(44, total);
}

TEST_F(Objects, AnObjectIdleLongerThanItsLeaseIsGone) {
    const long before = Live();
    ComPtr<ITally> kept = Started(CLSID_Tally, 1);
    ComPtr<ITally> idle = Started(CLSID_ApartmentTally, 1);
    ASSERT_TRUE(kept && idle);
    long total = 0;
    // Calls within the lease renew it.
    for (DWORD waited = 0; waited < kLeaseMs + 1000; waited += kLeaseMs / 3) {
        Sleep(kLeaseMs / 3);
        EXPECT_EQ(S_OK, kept->Add(1, &total));
    }
    EXPECT_EQ(RPC_E_DISCONNECTED, idle->Add(1, &total));
    EXPECT_EQ(RPC_E_DISCONNECTED, idle->Add(1, &total)) << "and stays gone";
    EXPECT_EQ(before + 1, Live()) << "the expired object was let go";
    EXPECT_EQ(S_OK, kept->Add(0, &total));
}

TEST_F(Objects, TheServerHoldsAtMostItsLimit) {
    const long before = Live();
    ASSERT_EQ(0, before) << "earlier tests left objects";
    std::vector<ComPtr<ITally>> held;
    for (long i = 0; i < kLimit; ++i) {
        held.push_back(Started(i % 2 ? CLSID_Tally : CLSID_ApartmentTally, i));
        ASSERT_TRUE(held.back());
    }
    ComPtr<ITally> refused;
    ASSERT_EQ(S_OK, Delegate(CLSID_Tally, refused));
    long total = 0;
    // Refused with the fault, which is no lost object.
    EXPECT_EQ(static_cast<HRESULT>(0x800401F4), refused->Add(1, &total));
    EXPECT_EQ(kLimit, Live());
    // The objects held answer as before.
    EXPECT_EQ(S_OK, held[3]->Add(0, &total));
    EXPECT_EQ(3, total);
    held.pop_back();
    EXPECT_EQ(S_OK, refused->Add(1, &total));
    EXPECT_EQ(1, total);
    EXPECT_EQ(S_OK, refused->Add(1, &total));
    EXPECT_EQ(2, total);
}

TEST_F(Objects, AnApartmentThreadedObjectIsEnteredByOneThreadAtATime) {
    struct Case {
        const Kind& kind;
        bool concurrent;
    };
    const Case cases[] = {{kKinds[0], true}, {kKinds[1], false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind.name);
        ComPtr<ITally> tally = Started(*c.kind.clsid);
        ComPtr<INamed> named = Named(tally.Get());
        ASSERT_TRUE(named);
        long overlaps[2] = {}, foreign[2] = {};
        auto hold = [&](int which) {
            ComInit mta;
            for (int i = 0; i < 8; ++i) {
                const HRESULT hr = which == 0 ? tally->Hold(40, &overlaps[0], &foreign[0])
                                              : named->HoldName(40, &overlaps[1], &foreign[1]);
                EXPECT_EQ(S_OK, hr);
            }
        };
        std::thread a(hold, 0), b(hold, 1);
        a.join();
        b.join();
        long o = 0, f = 0;
        EXPECT_EQ(S_OK, tally->Hold(0, &o, &f));
        if (c.concurrent) {
            EXPECT_GT(o, 0) << "two calls were inside the object at once";
        } else {
            EXPECT_EQ(0, o);
            EXPECT_EQ(0, f) << "entered only from the thread that made it";
        }
    }
}

// Last: it ends the serving process that the other tests use.
TEST_F(Objects, ARestartedServerHasNoObjects) {
    ComPtr<ITally> tally = Started(CLSID_Tally, 5);
    ComPtr<ITally> apartment = Started(CLSID_ApartmentTally, 5);
    ASSERT_TRUE(tally && apartment);
    ComPtr<ITallyWatch> watch;
    ASSERT_EQ(S_OK, Delegate(CLSID_TallyWatch, watch));
    EXPECT_NE(S_OK, watch->EndProcess(3)) << "the process ended before it could answer";
    long total = 0;
    // The supervisor starts another serving process at once; the first calls may find it
    // still starting.
    HRESULT hr = E_FAIL;
    for (int i = 0; i < 50 && hr != RPC_E_DISCONNECTED; ++i) {
        hr = tally->Add(1, &total);
        if (hr != RPC_E_DISCONNECTED) Sleep(200);
    }
    EXPECT_EQ(RPC_E_DISCONNECTED, hr);
    EXPECT_EQ(RPC_E_DISCONNECTED, apartment->Add(1, &total));
    EXPECT_EQ(0, Live());
    // A new surrogate gets a new object.
    ComPtr<ITally> fresh = Started(CLSID_Tally, 7);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(S_OK, fresh->Add(0, &total));
    EXPECT_EQ(7, total);
}

}  // namespace
