// The client machine in front of a balancer and two server machines (balancer_test.sh):
// TLS to the balancer, calls spread over both hosts, each run exactly once, and objects that
// live per client object routed to their own host.
#include "balancer_journal.h"
#include "call_results.h"
#include "endpoint_credentials.h"
#include "debug_output.h"
#include "http_request.h"
#include "state_keeper.h"
#include "surrogate_fixture.h"
#include "trusted_root.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

using namespace quenby;
using namespace quenby::test;

namespace {

// The balancer's ports, as balancer_test.sh lays them out.
std::string Port(int n) { return std::to_string(TestPort(n)); }
const std::string kPlain = "http://127.0.0.1:" + Port(2);
// The balancer shows the trusted certificate only to a client that names "localhost".
const std::string kTrusted = "https://localhost:" + Port(3);
const std::string kTrustedByAddress = "https://127.0.0.1:" + Port(4);
const std::string kStray = "https://localhost:" + Port(5);

constexpr HRESULT kUntrustedRoot = static_cast<HRESULT>(0x800B0109);  // CERT_E_UNTRUSTEDROOT
constexpr HRESULT kNameMismatch = static_cast<HRESULT>(0x800B010F);   // CERT_E_CN_NO_MATCH

std::wstring Wide(const std::string& s) { return AnsiToWide(s, CP_UTF8); }

// Lines of a text file of the test's machines, as they are now.
std::vector<std::string> FileLines(const std::wstring& path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFileBytes(path).value_or(""));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

size_t AccessLogLines() { return FileLines(Env(L"BALANCER_ACCESS_LOG")).size(); }

// The balancer logs a request once its answer is out, so a client that has the answer may
// read the log before that line is there: the log's lines once `ready` holds for them
// (or as they are after ten seconds, for the assertions to tell what is missing).
std::vector<std::string> AccessLogOnce(
    const std::function<bool(const std::vector<std::string>&)>& ready) {
    std::vector<std::string> lines;
    for (int i = 0; i < 200; ++i) {
        lines = FileLines(Env(L"BALANCER_ACCESS_LOG"));
        if (ready(lines)) break;
        Sleep(50);
    }
    return lines;
}

// How many lines hold `text`.
size_t LinesWith(const std::vector<std::string>& lines, const std::string& text) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// Every mark noted by either host, with how often.
std::map<std::string, int> JournalMarks() {
    std::map<std::string, int> marks;
    std::wstring all = Env(L"BALANCER_JOURNALS");
    for (size_t at = 0; at <= all.size();) {
        size_t end = all.find(L';', at);
        if (end == std::wstring::npos) end = all.size();
        for (const auto& line : FileLines(all.substr(at, end - at))) ++marks[line];
        at = end + 1;
    }
    return marks;
}

class BalancerEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { ASSERT_TRUE(TrustRootCertificate(Env(L"BALANCER_ROOT_CERT"))); }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new BalancerEnvironment);

HRESULT Get(const std::string& url, xml::HttpRequest& request) {
    request.SetTimeout(20000);
    HRESULT hr = request.Open("GET", url);
    return SUCCEEDED(hr) ? request.SendBytes("") : hr;
}

// Also shows that the server name is sent.
TEST(BalancerTls, RequestsGoOverTlsOnKeptConnections) {
    const std::string path = "/hello?kept";
    for (int i = 0; i < 3; ++i) {
        xml::HttpRequest request;
        ASSERT_EQ(S_OK, Get(kTrusted + path, request)) << i;
        EXPECT_EQ(200, request.Status());
        EXPECT_EQ("hello over TLS", request.ResponseBytes());
    }
    // The log's lines start with the balancer's number of the connection.
    std::set<std::string> connections;
    int requests = 0;
    const std::string request = "GET " + path + " ";
    for (const auto& line : AccessLogOnce([&](const std::vector<std::string>& lines) {
             return LinesWith(lines, request) >= 3;
         })) {
        if (line.find(request) == std::string::npos) continue;
        ++requests;
        connections.insert(line.substr(0, line.find(' ')));
    }
    EXPECT_EQ(3, requests);
    EXPECT_EQ(1u, connections.size());
}

// A kept TLS connection that the balancer closed while idle is left, and the next request
// goes on a new one.
TEST(BalancerTls, AKeptConnectionTheServerClosedIsLeft) {
    const std::string url = "https://localhost:" + Port(7) + "/?closed-while-idle";
    for (int i = 0; i < 2; ++i) {
        if (i == 1) Sleep(1600);
        xml::HttpRequest request;
        ASSERT_EQ(S_OK, Get(url, request)) << i;
        EXPECT_EQ("soon closed", request.ResponseBytes()) << i;
    }
    std::set<std::string> connections;
    for (const auto& line : AccessLogOnce([](const std::vector<std::string>& lines) {
             return LinesWith(lines, "closed-while-idle") >= 2;
         }))
        if (line.find("closed-while-idle") != std::string::npos)
            connections.insert(line.substr(0, line.find(' ')));
    EXPECT_EQ(2u, connections.size());
}

// The server name goes with a host name only: an address is never sent as one.
TEST(BalancerTls, TheServerNameIsSentForHostNamesOnly) {
    struct Case {
        std::string url;
        const char* body;
        const char* logged;
    };
    for (const Case& c :
         {Case{kTrusted + "/hello?name", "hello over TLS", "sni=localhost"},
          Case{"https://127.0.0.1:" + Port(6) + "/?address", "by address", "sni=-"}}) {
        xml::HttpRequest request;
        ASSERT_EQ(S_OK, Get(c.url, request)) << c.url << " " << request.CertificateProblem();
        EXPECT_EQ(c.body, request.ResponseBytes());
        const std::string asked = c.url.substr(c.url.find("/", 8));
        const auto lines = AccessLogOnce([&](const std::vector<std::string>& l) {
            return !l.empty() && l.back().find(asked) != std::string::npos;
        });
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(std::string::npos, lines.back().find(c.logged)) << lines.back();
    }
}

struct Refusal {
    const char* name;
    std::string url;
    HRESULT expected;
    const char* words;
};

class BalancerTlsRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(BalancerTlsRefusal, FailsBeforeAnythingIsSent) {
    const Refusal& r = GetParam();
    const size_t before = AccessLogLines();
    xml::HttpRequest request;
    EXPECT_EQ(r.expected, Get(r.url + "/hello", request));
    EXPECT_NE(std::string::npos, request.CertificateProblem().find(r.words))
        << request.CertificateProblem();
    // The balancer logs each request it was sent; none came.
    Sleep(200);
    EXPECT_EQ(before, AccessLogLines());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BalancerTlsRefusal,
    ::testing::Values(Refusal{"untrusted", kStray, kUntrustedRoot, "not issued by a root"},
                      Refusal{"other_name", kTrustedByAddress, kNameMismatch,
                              "names another host"}),
    [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

class BalancerCalls : public SurrogateTest {
  protected:
    static void SetUpTestSuite() {
        SurrogateTest::SetUpTestSuite();
        ASSERT_EQ(0u, RegisterServer(BinPath(L"BalancerJournal.dll")));
    }
    // The interface's entry for remote use, in place of any earlier one (which would be
    // the one read).
    void Recatalogue(REFCLSID clsid, REFIID iid, const std::string& endpoint,
                     const std::wstring& tlb = std::wstring()) {
        Variant remote = Variant::FromBool(true);
        EXPECT_TRUE(SUCCEEDED(
            Catalog()->Remove(Bstr(Text(clsid)).Get(), Bstr(Text(iid)).Get(), *remote.Get())));
        Catalogue(clsid, iid, Wide(endpoint), true, tlb);
    }
    ComPtr<ICalculator> Calculator(const std::string& base) {
        Recatalogue(CLSID_Calculator, IID_ICalculator, base + "/Calc");
        ComPtr<ICalculator> c;
        EXPECT_EQ(S_OK, Delegate(CLSID_Calculator, c));
        return c;
    }
    ComPtr<IJournal> Journal(const std::string& endpoint) {
        Recatalogue(CLSID_Journal, IID_IJournal, endpoint, BinPath(L"BalancerJournal.dll"));
        ComPtr<IJournal> j;
        EXPECT_EQ(S_OK, Delegate(CLSID_Journal, j));
        return j;
    }
};

TEST_F(BalancerCalls, InterceptedCallsGoOverTls) {
    auto calc = Calculator(kTrusted);
    ASSERT_TRUE(calc);
    for (LONG i = 0; i < 5; ++i) {
        LONG sum = 0;
        ASSERT_EQ(S_OK, calc->Add(i, 40, &sum));
        EXPECT_EQ(40 + i, sum);
    }
}

TEST_F(BalancerCalls, ARefusedCertificateFailsTheCallWithItsCodeAndSaysWhy) {
    DebugOutputCapture debug;
    auto calc = Calculator(kTrustedByAddress);
    ASSERT_TRUE(calc);
    LONG sum = 0;
    EXPECT_EQ(kNameMismatch, calc->Add(1, 2, &sum));
    EXPECT_TRUE(debug.Contains("was refused: it names another host")) << debug.Lines().size();
    EXPECT_TRUE(debug.Contains("0x800b010f"));
}

TEST_F(BalancerCalls, AnUnknownSchemeFailsTheCall) {
    auto calc = Calculator("ftp://127.0.0.1:" + Port(2));
    ASSERT_TRUE(calc);
    LONG sum = 0;
    EXPECT_EQ(xml::kUnknownScheme, calc->Add(1, 2, &sum));
}

// Calls from several threads at once, each marked: both hosts serve, and every mark is
// noted once.
TEST_F(BalancerCalls, CallsSpreadOverBothHostsAndEachRunsOnce) {
    for (const std::string& base : {kPlain, kTrusted}) {
        static int run = 0;  // marks of their own on every run of the test
        const std::string prefix =
            base.substr(0, base.find(':')) + "-" + std::to_string(++run) + "-";
        auto journal = Journal(base + "/Journal");
        ASSERT_TRUE(journal);
        std::vector<std::thread> threads;
        std::vector<std::set<std::wstring>> machines(4);
        std::vector<HRESULT> results(4, S_OK);
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                ComInit com(COINIT_MULTITHREADED);
                ComPtr<IJournal> own;
                if (FAILED(Delegate(CLSID_Journal, own))) {
                    results[t] = E_FAIL;
                    return;
                }
                for (int i = 0; i < 10; ++i) {
                    Bstr machine;
                    const std::wstring mark =
                        Wide(prefix) + std::to_wstring(t) + L"-" + std::to_wstring(i);
                    HRESULT hr = own->Note(Bstr(mark).Get(), 20, machine.Put());
                    if (FAILED(hr)) results[t] = hr;
                    machines[t].insert(machine.Str());
                }
            });
        }
        for (auto& th : threads) th.join();
        std::set<std::wstring> all;
        for (int t = 0; t < 4; ++t) {
            EXPECT_EQ(S_OK, results[t]) << t;
            all.insert(machines[t].begin(), machines[t].end());
        }
        EXPECT_EQ((std::set<std::wstring>{L"a", L"b"}), all) << base;
        const auto marks = JournalMarks();
        int ours = 0;
        for (const auto& [mark, count] : marks) {
            if (mark.compare(0, prefix.size(), prefix) != 0) continue;
            ++ours;
            EXPECT_EQ(1, count) << mark;
        }
        EXPECT_EQ(40, ours) << base;
    }
}

}  // namespace

namespace {

DWORD Steerage(const std::wstring& args, std::string* out, const std::wstring& input = L"") {
    out->clear();
    const std::wstring program = L"\"" + BinPath(L"SteerageCmd.exe") + L"\" " + args;
    if (input.empty()) return RunProgram(program, out);
    return RunProgram(L"cmd /c \"echo " + input + L"| " + program + L"\"", out);
}

const std::wstring kLockedEndpoint = Wide(kTrusted);

class BalancerCredentials : public BalancerCalls {
  protected:
    void SetUp() override {
        BalancerCalls::SetUp();
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, kCredentialsKey);
    }
    void TearDown() override {
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, kCredentialsKey);
        BalancerCalls::TearDown();
    }
};

TEST_F(BalancerCredentials, SteerageKeepsThemProtectedAndListsThemWithoutThePassword) {
    std::string out;
    ASSERT_EQ(0u,
              Steerage(L"set-credentials --url " + kLockedEndpoint + L"/locked/Calc --user user",
                       &out, L"right-password"))
        << out;
    ASSERT_EQ(0u, Steerage(L"list", &out)) << out;
    EXPECT_NE(std::string::npos, out.find("credentials\t" + kTrusted + "\tuser")) << out;
    EXPECT_EQ(std::string::npos, out.find("right-password")) << out;
    // What the registry holds is not the password.
    RegKey key;
    ASSERT_EQ(ERROR_SUCCESS,
              key.Open(HKEY_LOCAL_MACHINE,
                       (std::wstring(kCredentialsKey) + L"\\" + kLockedEndpoint).c_str()));
    BYTE stored[4096];
    DWORD size = sizeof(stored), type = 0;
    ASSERT_EQ(ERROR_SUCCESS,
              RegQueryValueExW(key.Get(), kCredentialPasswordValue, nullptr, &type, stored, &size));
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
    EXPECT_EQ(std::string::npos,
              std::string(reinterpret_cast<char*>(stored), size).find("right-password"));
    std::vector<EndpointCredentials> read;
    ASSERT_EQ(ERROR_SUCCESS, ReadAllCredentials(read, true));
    ASSERT_EQ(1u, read.size());
    EXPECT_EQ("right-password", read[0].password);

    ASSERT_EQ(0u, Steerage(L"remove-credentials --url " + kLockedEndpoint, &out)) << out;
    ASSERT_EQ(0u, Steerage(L"list", &out)) << out;
    EXPECT_EQ(std::string::npos, out.find("credentials\t")) << out;
}

TEST_F(BalancerCredentials, SteerageRefusesWhatWouldSendThemInTheClear) {
    struct Case {
        std::wstring args;
        std::wstring input;
    };
    const Case cases[] = {
        {L"set-credentials --url " + Wide(kPlain) + L" --user user", L"pw"},
        {L"set-credentials --url " + kLockedEndpoint + L" --user a:b", L"pw"},
        {L"set-credentials --url " + kLockedEndpoint, L"pw"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(1u, Steerage(c.args, &out, c.input)) << out;
        ASSERT_EQ(0u, Steerage(L"list", &out)) << out;
        EXPECT_EQ(std::string::npos, out.find("credentials\t")) << out;
    }
}

// Each call through the balancer's locked location, with what is stored for it.
TEST_F(BalancerCredentials, CallsCarryThemAndRefusalsHaveTheirOwnCodes) {
    struct Case {
        const char* what;
        const wchar_t* password;  // null: none stored
        const char* path;
        HRESULT expected;
    };
    const Case cases[] = {
        {"none stored", nullptr, "/locked", kNotAuthenticated},
        {"wrong", L"wrong-password", "/locked", kNotAuthenticated},
        {"right", L"right-password", "/locked", S_OK},
        {"forbidden whatever is sent", L"right-password", "/closed", kForbidden},
    };
    for (const Case& c : cases) {
        std::string out;
        if (c.password) {
            ASSERT_EQ(0u, Steerage(L"set-credentials --url " + kLockedEndpoint + L" --user user",
                                   &out, c.password))
                << out;
        }
        auto calc = Calculator(kTrusted + c.path);
        ASSERT_TRUE(calc);
        LONG sum = 0;
        EXPECT_EQ(c.expected, calc->Add(2, 3, &sum)) << c.what;
        if (c.expected == S_OK) {
            EXPECT_EQ(5, sum) << c.what;
        }
    }
}

// Credentials stored for a plain endpoint (which Steerage would refuse) never leave.
TEST_F(BalancerCredentials, NeverSentOverPlainHttp) {
    ASSERT_EQ(ERROR_SUCCESS,
              StoreCredentials({EndpointName(false, "127.0.0.1", TestPort(2)), "plainuser", "pw"}));
    ASSERT_EQ(ERROR_SUCCESS,
              StoreCredentials({EndpointName(true, "localhost", TestPort(3)), "tlsuser", "pw"}));
    const size_t before = AccessLogLines();
    auto plain = Calculator(kPlain);
    ASSERT_TRUE(plain);
    LONG sum = 0;
    ASSERT_EQ(S_OK, plain->Add(1, 1, &sum));
    auto secure = Calculator(kTrusted);
    ASSERT_TRUE(secure);
    ASSERT_EQ(S_OK, secure->Add(1, 1, &sum));
    const auto lines =
        AccessLogOnce([&](const std::vector<std::string>& l) { return l.size() >= before + 2; });
    ASSERT_GE(lines.size(), before + 2);
    EXPECT_NE(std::string::npos, lines[lines.size() - 1].find("user=tlsuser"))
        << lines[lines.size() - 1];
    EXPECT_NE(std::string::npos, lines[lines.size() - 2].find("user=-")) << lines[lines.size() - 2];
}

}  // namespace

namespace {

const std::wstring kCalculatorClass = L"{8F5C33CB-7935-411D-8B70-B104DDD372AF}";

// What a client reads from the balancer names the address it used, scheme and all.
TEST(BalancerDescription, TheWsdlNamesThePublicAddress) {
    for (const std::string& base : {kTrusted, kPlain}) {
        xml::HttpRequest request;
        ASSERT_EQ(S_OK, Get(base + "/Calc?wsdl&class=" + WideToAnsi(kCalculatorClass), request));
        ASSERT_EQ(200, request.Status()) << base;
        EXPECT_NE(std::string::npos, request.ResponseBytes().find("location=\"" + base + "/Calc"))
            << request.ResponseBytes();
    }
}

TEST(BalancerDescription, HostsAnswerTheBalancersHealthRequest) {
    xml::HttpRequest request;
    ASSERT_EQ(S_OK, Get(kPlain + "/.health", request));
    EXPECT_EQ(200, request.Status());
    EXPECT_EQ("ok\n", request.ResponseBytes());
}

struct Outcome {
    HRESULT hr = E_FAIL;
    DWORD ms = 0;
    std::wstring machine;
};

// Calls in flight on both hosts when one host's serving process is killed: those on it fail
// at once, the others end as they would have, and none ran twice.
TEST_F(BalancerCalls, AKilledServingProcessFailsOnlyItsCallsInFlightAndAtOnce) {
    struct Route {
        const char* what;
        std::string endpoint;
        const wchar_t* end;  // the mark that ends the serving process
    };
    const std::string straight = "http://127.0.0.1:" + Port(0) + "/Journal";
    static int round = 0;  // marks of their own on every run of the test
    for (const Route& r : {Route{"balancer, killed", kPlain + "/Journal", L"kill"},
                           Route{"balancer, crashed", kPlain + "/Journal", L"crash"},
                           Route{"straight, killed", straight, L"kill"},
                           Route{"straight, crashed", straight, L"crash"}}) {
        ++round;
        SetTimeout(15000);
        auto journal = Journal(r.endpoint);
        ASSERT_TRUE(journal);
        const int kCalls = r.endpoint.find(Port(2)) != std::string::npos ? 6 : 2;
        const DWORD kWorkMs = 2500;
        std::vector<Outcome> outcomes(kCalls);
        std::vector<std::thread> threads;
        for (int t = 0; t < kCalls; ++t) {
            threads.emplace_back([&, t] {
                ComInit com(COINIT_MULTITHREADED);
                ComPtr<IJournal> own;
                if (FAILED(Delegate(CLSID_Journal, own))) return;
                Bstr machine;
                const DWORD start = GetTickCount();
                const std::wstring mark =
                    L"inflight-" + std::to_wstring(round) + L"-" + std::to_wstring(t);
                outcomes[t].hr = own->Note(Bstr(mark).Get(), kWorkMs, machine.Put());
                outcomes[t].ms = GetTickCount() - start;
                outcomes[t].machine = machine.Str();
            });
        }
        Sleep(500);
        Bstr ignored;
        EXPECT_NE(S_OK, journal->Note(Bstr(r.end).Get(), 0, ignored.Put())) << r.what;
        const DWORD killedAt = GetTickCount();
        for (auto& th : threads) th.join();
        const DWORD joinedAt = GetTickCount();
        int failed = 0, served = 0;
        for (const Outcome& o : outcomes) {
            if (SUCCEEDED(o.hr)) {
                ++served;
                EXPECT_GE(o.ms, kWorkMs) << r.what;
            } else {
                ++failed;
                // Well before the work would have ended, and far from the time-out.
                EXPECT_LT(o.ms, kWorkMs) << r.what << " 0x" << std::hex << o.hr;
            }
        }
        EXPECT_GE(failed, 1) << r.what;
        if (kCalls > 2) {
            EXPECT_GE(served, 1) << r.what;
        }
        EXPECT_LT(joinedAt - killedAt, kWorkMs + 1000) << r.what;
        const auto marks = JournalMarks();
        for (int t = 0; t < kCalls; ++t) {
            const std::string mark = "inflight-" + std::to_string(round) + "-" + std::to_string(t);
            auto it = marks.find(mark);
            EXPECT_EQ(SUCCEEDED(outcomes[t].hr) ? 1 : 0, it == marks.end() ? 0 : it->second)
                << r.what << " " << mark;
        }
        // The host serves again once its new serving process runs.
        Bstr machine;
        HRESULT after = E_FAIL;
        for (int i = 0; i < 50 && FAILED(after); ++i) {
            after = journal->Note(Bstr(L"after-" + std::to_wstring(round)).Get(), 0, machine.Put());
            if (FAILED(after)) Sleep(100);
        }
        EXPECT_EQ(S_OK, after) << r.what;
    }
}

}  // namespace

namespace {

// Objects that live per client object, behind the balancer that routes on their identifier's
// route (the hosts' routes are "ha" and "hb").
class BalancerObjects : public BalancerCalls {
  protected:
    static void SetUpTestSuite() {
        BalancerCalls::SetUpTestSuite();
        ASSERT_EQ(0u, RegisterServer(BinPath(L"StateKeeper.dll")));
    }
    void ServeTallyAt(const std::string& base) {
        Recatalogue(CLSID_Tally, IID_ITally, base + "/Tally", BinPath(L"StateKeeper.dll"));
    }
    ComPtr<ITally> NewTally() {
        ComPtr<ITally> t;
        EXPECT_EQ(S_OK, Delegate(CLSID_Tally, t));
        return t;
    }
    // The balancer's log lines of the tally's calls since `from` lines, once `ready` holds.
    static std::vector<std::string> TallyLines(
        size_t from, const std::function<bool(const std::vector<std::string>&)>& ready) {
        auto filtered = [from](const std::vector<std::string>& all) {
            std::vector<std::string> out;
            for (size_t i = from; i < all.size(); ++i)
                if (all[i].find("\"POST /Tally ") != std::string::npos) out.push_back(all[i]);
            return out;
        };
        return filtered(AccessLogOnce(
            [&](const std::vector<std::string>& all) { return ready(filtered(all)); }));
    }
    // The fields of a log line: the object the request named ("-" for none), the host it
    // went to and the status.
    struct Logged {
        std::string object, upstream, status;
    };
    static Logged Read(const std::string& line) {
        Logged l;
        const size_t object = line.find(" object=");
        if (object != std::string::npos) l.object = line.substr(object + 8);
        std::istringstream fields(line.substr(line.find("\" ", line.find("\"POST")) + 2));
        fields >> l.status >> l.upstream;
        return l;
    }
    static std::string HostOfRoute(const std::string& id) {
        if (id.compare(0, 3, "ha.") == 0) return "127.0.0.1:" + Port(0);
        if (id.compare(0, 3, "hb.") == 0) return "127.0.0.1:" + Port(1);
        return "no route";
    }
};

// Each surrogate's first call lands on either host, whose route its identifier then carries;
// every later call and the release reach that host and the object's own state.
TEST_F(BalancerObjects, EachObjectKeepsItsStateOnTheHostItsRouteNames) {
    ServeTallyAt(kPlain);
    const size_t from = AccessLogLines();
    constexpr int kTallies = 4, kRounds = 10;
    std::vector<ComPtr<ITally>> tallies;
    for (int k = 0; k < kTallies; ++k) {
        tallies.push_back(NewTally());
        ASSERT_TRUE(tallies.back());
    }
    for (int r = 1; r <= kRounds; ++r) {
        for (int k = 0; k < kTallies; ++k) {
            LONG total = 0;
            ASSERT_EQ(S_OK, tallies[k]->Add(k + 1, &total)) << k << " " << r;
            EXPECT_EQ(r * (k + 1), total) << k << " " << r;
        }
    }
    tallies.clear();  // sends the releases

    const auto lines = TallyLines(from, [&](const std::vector<std::string>& l) {
        return l.size() >= static_cast<size_t>(kTallies * (kRounds + 1));
    });
    ASSERT_EQ(static_cast<size_t>(kTallies * (kRounds + 1)), lines.size());
    std::map<std::string, int> callsOf;
    std::set<std::string> firstHosts, routes;
    for (const auto& line : lines) {
        const Logged l = Read(line);
        EXPECT_EQ("200", l.status) << line;
        if (l.object == "-") {
            firstHosts.insert(l.upstream);
            continue;
        }
        ++callsOf[l.object];
        routes.insert(l.object.substr(0, 3));
        EXPECT_EQ(HostOfRoute(l.object), l.upstream) << line;
    }
    EXPECT_EQ(static_cast<size_t>(kTallies), callsOf.size());
    for (const auto& [id, calls] : callsOf) EXPECT_EQ(kRounds, calls) << id;  // the release too
    // The first calls went to both hosts, and so the objects live on both.
    EXPECT_EQ(2u, firstHosts.size());
    EXPECT_EQ((std::set<std::string>{"ha.", "hb."}), routes);
}

// The balancer in front of port 8 answers each object under the other host's route: the
// calls that carry it go there, which does not hold the object, and the client learns that
// its object is lost.
TEST_F(BalancerObjects, AnIdentifierUnderAnotherRouteIsLost) {
    ServeTallyAt("http://127.0.0.1:" + Port(8));
    const size_t from = AccessLogLines();
    auto tally = NewTally();
    ASSERT_TRUE(tally);
    LONG total = 0;
    ASSERT_EQ(S_OK, tally->Add(5, &total));
    EXPECT_EQ(5, total);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(RPC_E_DISCONNECTED, tally->Add(1, &total)) << i;

    const auto lines =
        TallyLines(from, [](const std::vector<std::string>& l) { return l.size() >= 3; });
    ASSERT_EQ(3u, lines.size());
    const Logged made = Read(lines[0]);
    EXPECT_EQ("-", made.object);
    for (size_t i = 1; i < lines.size(); ++i) {
        const Logged lost = Read(lines[i]);
        EXPECT_EQ("500", lost.status) << lines[i];
        EXPECT_EQ(HostOfRoute(lost.object), lost.upstream) << lines[i];
        EXPECT_NE(made.upstream, lost.upstream) << lines[i];
    }
}

// The balancer in front of port 9 names every object in no identifier's form: Callward does not
// carry it on, and says why.
TEST_F(BalancerObjects, AnAnswerNamingItsObjectInNoIdentifiersFormFailsTheCall) {
    ServeTallyAt("http://127.0.0.1:" + Port(9));
    auto tally = NewTally();
    ASSERT_TRUE(tally);
    DebugOutputCapture debug;
    LONG total = 0;
    EXPECT_EQ(RPC_E_INVALID_DATA, tally->Add(5, &total));
    EXPECT_TRUE(debug.Contains("names its object in no form of an object identifier"))
        << debug.Lines().size();
}

}  // namespace
