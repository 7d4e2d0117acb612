// Mutations of valid requests sent by several clients at once to ExtensionHost with Portico
// serving the sample objects and the test fixture. Bounded by a count and a time:
//
//     portico_fuzz.exe [requests=20000] [seconds=300] [seed=1] [clients=8]
//
// Prints the requests sent, the replies by status, the host's crashes (each crashing
// request is saved beside the program as fuzz_crash_<n>.txt and the host restarted), the
// requests that got no reply within the client's 30 s, the slowest reply, and the host's
// private memory and handles after a warm-up (every seed, then rounds of 9,600 mutated
// requests from 32 clients until the handles stay the same), after each tenth of the requests
// and at the end, with the handle types that changed. Its port is TestPort(0).
#include "served_identities.h"
#include "http_client.h"
#include "portico_host.h"
#include "process_gauge.h"
#include "served_objects.h"
#include "soap_request.h"
#include "com_owners.h"
#include "system_owners.h"
#include "text_conversion.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace quenby;
using namespace quenby::test;

namespace {

struct Seed {
    RequestShape shape;
};

// The valid calls from which Mutate starts, also sent unchanged as the warm-up. They vary in
// parameter count, in types and in passing by Value or Ref, and some carry awkward contents from
// the start: 70000 does not fit in 16 bits, Echo's text holds markup characters, and Concat's has
// a two-byte UTF-8 character. An interface used here must also be in the entries table in main, or
// its calls are not catalogued.
std::vector<RequestShape> Seeds() {
    return {
        Call(kCalculator, kICalculator, "Add", {Value("a", "2"), Value("b", "3")}),
        Call(kCalculator, kICalculator, "AddShort", {Value("a", "70000"), Value("b", "1")}),
        Call(kCalculator, kICalculator, "AddInt", {Value("a", "40"), Value("b", "2")}),
        Call(kCalculator, kICalculator, "Multiply", {Value("a", "2.5"), Value("b", "1")}),
        Call(kCalculator, kICalculator, "Divide", {Value("dividend", "17"), Value("divisor", "5")}),
        Call(kCalculator, kICalculator, "Negate", {Ref("value", "9")}),
        Call(kCalculator, kICalculator, "Increment", {Ref("value", "41")}),
        Call(kCalculator, kICalculator, "Swap", {Ref("a", "1"), Ref("b", "-2")}),
        Call(kCalculator, kICalculator, "Scale", {Ref("value", "1.5"), Value("factor", "3")}),
        Call(kCalculator, kICalculator, "Split", {Value("value", "74565")}),
        Call(kCalculator, kICalculator, "Twice", {Value("value", "21")}),
        Call(kCalculator, kICalculator, "Fail", {Value("hr", "-2147467259")}),
        Call(kCalculator, kICalculator, "Echo", {Ref("text", "a<b & c>", "string")}),
        Call(kCalculator, kICalculator, "Concat",
             {Ref("first", "caf\xc3\xa9 ", "string"), Ref("second", "x", "string")}),
        Call(kCalculator, kICalculator, "Append",
             {Ref("text", "<a", "string"), Ref("suffix", "b>", "string")}),
        Call(kCalculator, kICalculator, "Length", {Ref("text", "four", "string")}),
        Call(kCalculator, kICalculator, "Describe",
             {Value("s", "7"), Value("i", "-8"), Value("f", "0.25")}),
        Call(kCalculator, kIStatistics, "Average", {Value("a", "1"), Value("b", "2")}),
        Call(kGreeter, kIGreeter, "Greet", {Ref("name", "you", "string")}),
        Call(kGreeter, kIGreeter, "Repeat", {Ref("text", "ab", "string"), Value("count", "3")}),
        Call(kGreeter, kIGreeter, "Square", {Value("value", "12")}),
        Call(kShapes, kIShapes, "OutFirst", {Value("a", "1"), Value("b", "2")}),
        Call(kShapes, kIShapes, "Undirected", {Value("a", "4")}),
        Call(kShapes, kIShapes, "Tally", {Ref("text", "seven", "string"), Ref("counter", "35")}),
        Call(kShapes, kIShapes, "Strings", {Ref("s", "x", "string"), Ref("both", "y", "string")}),
        Call(kShapes, kIShapes, "Numbers", {Value("f", "1.5"), Value("s", "2"), Value("i", "3")}),
        Call(kShapes, kIShapes, "Nothing", {}),
        Call(kShapes, kIShapes, "TakesDouble", {Value("d", "1")}),
        Call(kCounted, kICountedDual, "Live", {}),
        Call(kCounted, kICountedPlain, "Live", {}),
        Call(kCounted, kICountedLeaf, "Leaf", {Value("a", "1"), Value("b", "2")}),
    };
}

// Names for the method edit: the methods of IUnknown and IDispatch, Add in three spellings of
// case, names used with other interfaces, and names that spoil the XML element they are put in,
// such as the empty one, the one with a space and the one with a second prefix.
const char* const kMethodNames[] = {"QueryInterface",
                                    "AddRef",
                                    "Release",
                                    "GetTypeInfoCount",
                                    "GetTypeInfo",
                                    "GetIDsOfNames",
                                    "Invoke",
                                    "Add",
                                    "add",
                                    "ADD",
                                    "Echo",
                                    "Greet",
                                    "Square",
                                    "Live",
                                    "LiveValue",
                                    "Second",
                                    "Third",
                                    "Leaf",
                                    "Strings",
                                    "Tally",
                                    "Numbers",
                                    "Nothing",
                                    "",
                                    "x",
                                    "Add Add",
                                    "m:Add"};
// Besides the served interfaces, the list has the identifiers of IUnknown and IDispatch, which are
// well formed but not catalogued by main, and two texts that are no GUID at all.
const char* const kIids[] = {kICalculator,
                             kIStatistics,
                             kIGreeter,
                             kIShapes,
                             kICountedDual,
                             kICountedPlain,
                             kICountedLeaf,
                             "{00000000-0000-0000-C000-000000000046}",
                             "{00020400-0000-0000-C000-000000000046}",
                             "{}",
                             "not a guid"};
// The four served classes, then texts that name none of them, the last one cut off within the
// GUID.
const char* const kClsids[] = {
    kCalculator, kGreeter,   kShapes, kCounted, "{00000000-0000-0000-0000-000000000000}",
    "",          "{8F5C33CB"};
// Fragments put raw into a body or used as an accessor's text. Among them are character references
// that XML forbids (0 and the surrogate D800), UTF-8 sequences that stop too early, numbers one
// beyond each end of the signed 32-bit range, and 1e400, which is too large for a double.
const char* const kPieces[] = {"<",
                               ">",
                               "</",
                               "/>",
                               "&",
                               "&amp;",
                               "&#0;",
                               "&#x10FFFF;",
                               "&#xD800;",
                               "&undefined;",
                               "<![CDATA[",
                               "]]>",
                               "\"",
                               "'",
                               "=",
                               " ",
                               "\r\n",
                               ":",
                               "xmlns:m=\"x\"",
                               "xmlns:SOAP-ENV=\"\"",
                               "<!DOCTYPE a [<!ENTITY e \"xxxxxxxxxx\">]>",
                               "<?xml version=\"1.0\"?>",
                               "<?xml version=\"1.0\" encoding=\"UTF-16\"?>",
                               "<!-- -->",
                               "\xff\xfe",
                               "\xc3",
                               "\xe2\x82",
                               "\x01",
                               "2147483648",
                               "-2147483649",
                               "99999999999999999999",
                               "1e400",
                               "-1e-400",
                               "NaN",
                               "0x7fffffff",
                               "-0",
                               "href=\"#ID001\"",
                               "id=\"ID001\"",
                               "SOAP-ENV:Header",
                               "SOAP-ENV:Body",
                               "COM:CLSID",
                               "m:Add"};

// A xorshift generator with 32 bits of state: equal seeds give equal sequences. It has no lock, so
// each client thread keeps its own.
class Random {
  public:
    // Xorshift can never leave the state 0, so seed 0 is made to start at 1. The multiplication
    // sets neighbouring seeds far apart.
    explicit Random(std::uint32_t seed) : s_(seed * 2654435761u + 1) {}
    // Returns a value from 0 to bound - 1. A bound of 0 gives 0 instead of a division by zero, and
    // the state advances all the same.
    std::uint32_t Next(std::uint32_t bound) {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return bound ? s_ % bound : 0;
    }
    // The length comes from the array's type, so a table can grow without a change here. The
    // result refers into the array; callers with a local array must copy it before the array goes
    // out of scope.
    template <class T, std::size_t N>
    const T& Pick(const T (&items)[N]) {
        return items[Next(N)];
    }

  private:
    std::uint32_t s_;
};

// The tags balance: depth 2 gives <a><a></a></a>.
std::string Nested(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<a>";
    for (int i = 0; i < depth; ++i) s += "</a>";
    return s;
}

// The search resumes behind the text just put in, because that text may contain the one sought:
// replacing "m:Add>" by "m:m:Add>" would otherwise never end. An empty search text is refused, as
// it is found at every position.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// One mutated request: the body and the SOAPAction of a seed, changed one to four times.
std::string Mutate(Random& r, const std::vector<RequestShape>& seeds) {
    // A copy, because the edits below change the shape while the seeds are shared by all client
    // threads.
    RequestShape s = seeds[r.Next(static_cast<std::uint32_t>(seeds.size()))];
    std::string action = s.iid + "#" + s.method;
    // Most edits work on this text and not on the shape, so body and shape drift apart until case
    // 7 writes the body anew.
    std::string body = RequestText(s);
    std::string contentType = "text/xml; charset=utf-8";
    const int edits = 1 + static_cast<int>(r.Next(4));
    for (int e = 0; e < edits; ++e) {
        // A position inside the body, at most size - 1, so that body[at] is valid. For an empty
        // body it is 0, which erase, insert and resize accept, while the byte change has to test
        // for emptiness itself.
        const std::size_t at = body.empty() ? 0 : r.Next(static_cast<std::uint32_t>(body.size()));
        // Twelve equally weighted draws: insertion has two of them, and 11 reaches the default
        // case.
        switch (r.Next(12)) {
            case 0:  // a byte changed
                if (!body.empty()) body[at] = static_cast<char>(r.Next(256));
                break;
            case 1:  // a span removed
                // Asks for 1 to 40 bytes; erase stops at the end of the body when fewer remain.
                body.erase(at, 1 + r.Next(40));
                break;
            case 2:
            case 3:  // a piece of markup or an extreme value put in
                body.insert(at, r.Pick(kPieces));
                break;
            case 4:  // a span repeated
                // The start may equal the size, which substr accepts and answers with an empty
                // string; that is also what keeps this valid for an empty body. The copy is 1 to
                // 200 bytes long, or less near the end.
                body.insert(at, body.substr(r.Next(static_cast<std::uint32_t>(body.size() + 1)),
                                            1 + r.Next(200)));
                break;
            case 5: {  // another method name, in the body and the action alike
                const std::string name = r.Pick(kMethodNames);
                // The first replacement takes the prefixed name directly before a closing angle
                // bracket, the second takes the name between a colon and a quotation mark. If
                // earlier edits have broken these places, only the action changes.
                ReplaceAll(body, "m:" + s.method + ">", "m:" + name + ">");
                ReplaceAll(body, ":" + s.method + "\"", ":" + name + "\"");
                // Built from the seed's interface, so an earlier change to the action is lost.
                action = s.iid + "#" + name;
                // Kept in the shape so that a later method edit can find the present name, and so
                // that a body rebuilt by case 7 carries it.
                s.method = name;
                break;
            }
            case 6:  // another interface in the action, or another class in the header
                // Each half of this edit sets one part at odds with the rest of the request: the
                // action with the body, or the class with the interface.
                if (r.Next(2)) {
                    action = std::string(r.Pick(kIids)) + "#" + s.method;
                } else {
                    // The shape keeps the seed's class, so a later rebuild by case 7 puts the old
                    // one back.
                    ReplaceAll(body, s.clsid, r.Pick(kClsids));
                }
                break;
            case 7:  // an accessor's value made extreme or huge
                // Methods without parameters, such as Nothing and Live, have no accessor to change
                // and pass this edit by.
                if (!s.accessors.empty()) {
                    Accessor& a =
                        s.accessors[r.Next(static_cast<std::uint32_t>(s.accessors.size()))];
                    // One time in three a run of 1 to 100000 letters, otherwise one of the pieces.
                    a.text =
                        r.Next(3) == 0 ? std::string(1 + r.Next(100000), 'A') : r.Pick(kPieces);
                    // The body is written anew from the shape, which drops earlier edits of the
                    // text but keeps a changed method name and earlier accessor values.
                    body = RequestText(s);
                }
                break;
            case 8:  // deep nesting
                // From 1 to 400 levels, placed at any byte, so the block may also land inside a
                // tag or a value.
                body.insert(at, Nested(1 + static_cast<int>(r.Next(400))));
                break;
            case 9:  // cut short
                // Keeps the first at bytes, so 0 leaves an empty body, which the edits that follow
                // must cope with.
                body.resize(at);
                break;
            case 10: {  // the action itself damaged
                // Built from the action as it now stands, so damage adds up over several edits.
                // The forms include missing halves, a second separator, added quotation marks, a
                // very long name, 900 trailing spaces and bytes outside ASCII.
                const std::string odd[] = {"",
                                           "#",
                                           "##",
                                           "\"" + action + "\"",
                                           action + "#x",
                                           std::string(1100, 'x') + "#Add",
                                           "{793DB1E6-CE85-44CF-B71A-E62E0CEB4FB6}",
                                           action + std::string(900, ' '),
                                           "\xe9#\xe9"};
                action = r.Pick(odd);
                break;
            }
            default: {  // another character set declared
                // Only the declared type changes. The bytes of the body stay as they are, so the
                // declaration and the contents can contradict each other.
                const char* types[] = {"text/xml; charset=iso-8859-1",
                                       "text/xml; charset=utf-16",
                                       "text/xml; charset=nonesuch",
                                       "text/xml",
                                       "",
                                       "text/xml; charset=\"utf-8\"",
                                       "application/soap+xml"};
                contentType = r.Pick(types);
            }
        }
    }
    // The POST is put together after the last edit, from the body as it then stands.
    return PorticoPost(body, action.c_str(), "POST", contentType);
}

// Results shared by all clients. While they run, the counts are read and written under lock; main
// reads them without it once the threads have joined.
struct Tally {
    std::mutex lock;
    std::map<int, long> byStatus;
    long requests = 0;
    long noReply = 0;
    // A subset of noReply, which is why the report subtracts it to get the closed connections.
    long hangs = 0;
    DWORD slowestMs = 0;
};

// One reading of the serving process. The handle figures stay 0 and the map empty if the process
// cannot be opened.
struct Gauge {
    unsigned long long privateBytes = 0;
    unsigned long handles = 0;
    std::map<std::string, unsigned long> byType;
};

// Portico runs in the host's serving process, the supervisor's child, looked up anew each time
// because a crash replaces it.
Gauge Measure(ServerProcess& host, const std::string& command) {
    Gauge g;
    // The second argument names the serving process's own switch, because the supervisor is
    // started from the same program.
    g.privateBytes = PrivateBytes(command, "--serving-process");
    const DWORD serving = ChildProcessId(GetProcessId(host.Process()), L"ExtensionHost.exe");
    Handle process(OpenProcess(PROCESS_DUP_HANDLE | PROCESS_QUERY_INFORMATION, FALSE, serving));
    if (process.Valid()) g.byType = HandlesByType(process.Get());
    // The total is the sum over the types, so the two figures come from the same reading.
    for (const auto& t : g.byType) g.handles += t.second;
    return g;
}

// The handle types whose count changed, as " Type before->after".
std::string Growth(const Gauge& before, const Gauge& after) {
    std::string text;
    for (const auto& t : after.byType) {
        // A type that was not there before counts as 0, so a new one with 3 handles shows as 0->3.
        auto was = before.byType.find(t.first);
        const unsigned long n = was == before.byType.end() ? 0 : was->second;
        if (t.second != n)
            text += " " + t.first + " " + std::to_string(n) + "->" + std::to_string(t.second);
    }
    return text;
}

// Sends an unchanged Add on a connection of its own and looks for the sum 5. It tells a host that
// still serves from one whose process merely exists, before the run and after it.
bool Answers(unsigned short port) {
    HttpClient client(port);
    RequestShape add = Call(kCalculator, kICalculator, "Add", {Value("a", "2"), Value("b", "3")});
    HttpResponse r = client.Exchange(
        PorticoPost(RequestText(add), (std::string(kICalculator) + "#Add").c_str()));
    return r.received && r.status == 200 && r.body.find("<sum>5</sum>") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
    const long total = argc > 1 ? std::atol(argv[1]) : 20000;
    const DWORD seconds = argc > 2 ? static_cast<DWORD>(std::atol(argv[2])) : 300;
    const std::uint32_t seed = argc > 3 ? static_cast<std::uint32_t>(std::atol(argv[3])) : 1;
    const int clients = argc > 4 ? std::atoi(argv[4]) : 8;

    ComInit com;
    ServedObjects served;
    const std::wstring samples = BinPath(L"SampleObjects.dll");
    if (RegisterServer(samples) != 0) {
        std::printf("cannot register the sample objects\n");
        return 1;
    }
    struct Entry {
        const char* clsid;
        const char* iid;
        std::wstring library;
    } entries[] = {{kCalculator, kICalculator, samples},
                   {kCalculator, kIStatistics, samples},
                   {kGreeter, kIGreeter, samples},
                   {kShapes, kIShapes, FixtureTypeLibrary()},
                   {kCounted, kICountedDual, FixtureTypeLibrary()},
                   {kCounted, kICountedPlain, FixtureTypeLibrary()},
                   {kCounted, kICountedLeaf, FixtureTypeLibrary()}};
    for (const Entry& e : entries)
        if (served.Catalogue(AnsiToWide(e.clsid), AnsiToWide(e.iid), e.library) != S_OK) {
            std::printf("cannot catalogue %s\n", e.iid);
            return 1;
        }

    const unsigned short port = TestPort(0);
    const std::string command =
        WideToAnsi(BinPath(L"ExtensionHost.exe")) + " --port " + std::to_string(port);
    std::unique_ptr<ServerProcess> host = StartPorticoHost(port);
    if (!host->Running() || !Answers(port)) {
        std::printf("the host does not serve on port %u\n", port);
        return 1;
    }
    const std::vector<RequestShape> seeds = Seeds();
    {  // warm-up: every seed once, so that first-use allocations are behind the gauge
        HttpClient client(port);
        for (const RequestShape& s : seeds)
            client.Exchange(PorticoPost(RequestText(s), (s.iid + "#" + s.method).c_str()));
    }
    // Each thread of the host's pool keeps some state of its own from the first requests it
    // serves (the modules' thread runtimes: a thread handle and an event each, made on the
    // thread's first use of them; the kept small blocks), and gives it back when it ends.
    // The completion port hands work to the thread that waited last, so a few clients reach
    // the last of the 32 threads only after a long while: rounds of as many clients as
    // threads, with requests of the same kind, reach them all, until a round changes the
    // handles no more (at most ten). Threads the pool started past its 32 meanwhile end
    // once idle.
    for (int round = 1, was = -1; round <= 10; ++round) {
        constexpr int kWarmClients = 32;
        constexpr int kWarmEach = 300;
        std::vector<std::thread> warm;
        for (int c = 0; c < kWarmClients; ++c)
            warm.emplace_back([&, c, round] {
                HttpClient client(port);
                Random random(seed * 104729u + static_cast<std::uint32_t>(c * 131 + round));
                for (int i = 0; i < kWarmEach; ++i) client.Exchange(Mutate(random, seeds));
            });
        for (auto& t : warm) t.join();
        Sleep(12000);
        const Gauge g = Measure(*host, command);
        std::printf("warm-up round %d: private bytes %llu, handles %lu\n", round, g.privateBytes,
                    g.handles);
        std::fflush(stdout);
        if (static_cast<long>(g.handles) == was) break;
        was = static_cast<long>(g.handles);
    }
    const Gauge before = Measure(*host, command);

    Tally tally;
    int crashes = 0;
    std::atomic<long> next{0};
    const ULONGLONG deadline = GetTickCount64() + seconds * 1000ull;
    bool restarted = false;
    // The serving process's memory and handles after each tenth of the requests, so that a
    // growth that levels off can be told from one that does not.
    std::atomic<bool> finished{false};
    std::mutex hostLock;
    std::thread gauge([&] {
        long tenth = 1;
        while (!finished && tenth < 10) {
            Sleep(200);
            long done;
            {
                std::lock_guard<std::mutex> hold(tally.lock);
                done = tally.requests;
            }
            if (done < total / 10 * tenth) continue;
            std::lock_guard<std::mutex> hold(hostLock);
            const Gauge g = Measure(*host, command);
            std::printf("after %ld requests: private bytes %llu, handles %lu%s\n", done,
                        g.privateBytes, g.handles, Growth(before, g).c_str());
            std::fflush(stdout);
            ++tenth;
        }
    });
    while (next.load() < total && GetTickCount64() < deadline) {
        std::atomic<bool> died{false};
        std::mutex crashLock;
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c)
            threads.emplace_back([&, c] {
                HttpClient client(port);
                Random random(seed * 7919u + static_cast<std::uint32_t>(c) +
                              static_cast<std::uint32_t>(next.load()) * 31u);
                for (;;) {
                    const long n = next++;
                    if (n >= total || GetTickCount64() >= deadline || died) break;
                    const std::string request = Mutate(random, seeds);
                    const ULONGLONG start = GetTickCount64();
                    HttpResponse reply = client.Exchange(request);
                    const DWORD took = static_cast<DWORD>(GetTickCount64() - start);
                    std::lock_guard<std::mutex> hold(tally.lock);
                    ++tally.requests;
                    if (took > tally.slowestMs) tally.slowestMs = took;
                    if (reply.received) {
                        ++tally.byStatus[reply.status];
                        continue;
                    }
                    ++tally.noReply;
                    if (took >= 25000) ++tally.hangs;
                    if (!host->Running()) {
                        std::lock_guard<std::mutex> once(crashLock);
                        if (!died.exchange(true)) {
                            ++crashes;
                            char name[64];
                            std::snprintf(name, sizeof(name), "fuzz_crash_%d.txt", crashes);
                            WriteFileBytes(BinPath(AnsiToWide(name)), request);
                            std::printf("host died; the request is in %s\n", name);
                        }
                        break;
                    }
                }
            });
        for (auto& t : threads) t.join();
        if (died) {
            std::lock_guard<std::mutex> hold(hostLock);
            std::printf("%s\n", host->Output().c_str());
            host.reset();
            host = StartPorticoHost(port);
            restarted = true;
            if (!host->Running()) break;
        }
    }
    finished = true;
    gauge.join();
    const bool answers = host->Running() && Answers(port);
    const Gauge after = Measure(*host, command);

    std::printf("seed %u, %d clients\n", seed, clients);
    std::printf("requests sent: %ld\n", tally.requests);
    for (const auto& s : tally.byStatus) std::printf("  status %d: %ld\n", s.first, s.second);
    std::printf("no reply (connection closed): %ld\n", tally.noReply - tally.hangs);
    std::printf("hangs (no reply in 25 s): %ld\n", tally.hangs);
    std::printf("slowest reply: %lu ms\n", tally.slowestMs);
    std::printf("host crashes: %d\n", crashes);
    std::printf("host answers a valid request afterwards: %s\n", answers ? "yes" : "no");
    std::printf("host private bytes: %llu before, %llu after%s\n", before.privateBytes,
                after.privateBytes, restarted ? " (of a restarted host)" : "");
    std::printf("host handles: %lu before, %lu after%s\n", before.handles, after.handles,
                Growth(before, after).c_str());
    return crashes == 0 && tally.hangs == 0 && answers ? 0 : 2;
}
