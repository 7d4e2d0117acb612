// The whole remote call between two machines: this client prefix, and a server prefix that
// runs the web server with Portico and serves the sample calculator.
#include "debug_output.h"
#include "surrogate_fixture.h"
#include "com_owners.h"

#include <atomic>
#include <functional>
#include <thread>

using namespace quenby;
using namespace quenby::test;

namespace {

// Built during static initialization, so the port block is chosen before any test runs. The server
// has to listen on the first port of that block.
const std::wstring kEndpoint = L"http://" + LocalAddress(TestPort(0)) + L"/Calc";
const std::wstring kClassKey = L"CLSID\\" + std::wstring(L"{8F5C33CB-7935-411D-8B70-B104DDD372AF}");

class EndToEnd : public SurrogateTest {
  protected:
    // Each test starts with both calculator interfaces mapped to the endpoint; tests that need
    // another mapping add to the catalog or rewrite it.
    void SetUp() override {
        SurrogateTest::SetUp();
        Catalogue(CLSID_Calculator, IID_ICalculator, kEndpoint);
        Catalogue(CLSID_Calculator, IID_IStatistics, kEndpoint);
    }
    ComPtr<ICalculator> Calc() {
        ComPtr<ICalculator> c;
        EXPECT_EQ(S_OK, Delegate(CLSID_Calculator, c));
        return c;
    }
    static DWORD Steerage(const std::wstring& args, std::string* out = nullptr) {
        return RunProgram(L"\"" + BinPath(L"SteerageCmd.exe") + L"\" " + args, out);
    }
};

TEST_F(EndToEnd, SampleClientGetsTheSameAnswersFromTheRemoteObject) {
    const std::wstring clsid = Text(CLSID_Calculator);
    // Puts the class back to its local registration, whatever a run that broke off left behind, so
    // that the first client run gives the answers of the in-process object.
    ASSERT_EQ(0u, Steerage(L"restore --class " + clsid));
    std::string local, remote, out;
    ASSERT_EQ(0u, RunProgram(L"\"" + BinPath(L"SampleClient.exe") + L"\"", &local));
    ASSERT_EQ(0u, Steerage(L"update --class " + clsid + L" --interface " + Text(IID_ICalculator) +
                               L" --remote --url " + kEndpoint + L" --namespace Calc",
                           &out))
        << out;
    // The update swaps the in-process server named under the class key and keeps the real one
    // beside it. The same client program, started with the same command line, then goes through
    // Callward.dll.
    const std::wstring inproc = kClassKey + L"\\InprocServer32";
    EXPECT_EQ(BinPath(L"Callward.dll"), ReadRegistryDefault(HKEY_CLASSES_ROOT, inproc));
    EXPECT_EQ(BinPath(L"SampleObjects.dll"),
              ReadRegistryDefault(HKEY_CLASSES_ROOT, kClassKey + L"\\OldInprocServer32"));
    SetDumpFiles(dir_.File(L"request.xml"), dir_.File(L"response.xml"));
    DWORD code = RunProgram(L"\"" + BinPath(L"SampleClient.exe") + L"\"", &remote);
    // Runs before the exit code is asserted: a failed ASSERT returns at once and would leave the
    // class remote for later tests.
    Steerage(L"restore --class " + clsid);
    ASSERT_EQ(0u, code) << remote;
    EXPECT_EQ(local, remote);
    EXPECT_NE(std::string::npos, local.find("Describe(7, -8, 0.25) -> hr=0x00000000")) << local;
    // The last call went across: its envelope and the server's answer are in the dumps.
    auto request = ReadFileBytes(dir_.File(L"request.xml")).value_or("");
    auto response = ReadFileBytes(dir_.File(L"response.xml")).value_or("");
    EXPECT_NE(std::string::npos, request.find("<m:Describe>")) << request;
    EXPECT_NE(std::string::npos, response.find("DescribeResponse")) << response;
    EXPECT_EQ(BinPath(L"SampleObjects.dll"), ReadRegistryDefault(HKEY_CLASSES_ROOT, inproc));
}

TEST_F(EndToEnd, DelegationCarriesEveryKindOfArgument) {
    auto calc = Calc();
    ASSERT_TRUE(calc);
    LONG l = 0, l2 = 0;
    SHORT s = 0, s2 = 0;
    INT i = 0;
    FLOAT f = 0;
    EXPECT_EQ(S_OK, calc->Add(-2000000000, -2000000000, &l));
    // The true sum, -4000000000, does not fit 32 bits; adding 4294967296 gives 294967296.
    EXPECT_EQ(294967296, l);
    EXPECT_EQ(S_OK, calc->AddShort(30000, 10000, &s));
    // 40000 wraps in 16 bits to 40000 - 65536 = -25536.
    EXPECT_EQ(-25536, s);
    EXPECT_EQ(S_OK, calc->AddInt(40, 2, &i));
    EXPECT_EQ(42, i);
    EXPECT_EQ(S_OK, calc->Multiply(2.5f, -4.0f, &f));
    EXPECT_EQ(-10.0f, f);
    EXPECT_EQ(S_OK, calc->Divide(17, 5, &l, &l2));
    EXPECT_EQ(3, l);
    EXPECT_EQ(2, l2);
    l = 11;
    l2 = 12;
    EXPECT_EQ(DISP_E_DIVBYZERO, calc->Divide(1, 0, &l, &l2));
    l2 = 41;
    EXPECT_EQ(S_OK, calc->Negate(&l2, &l));
    EXPECT_EQ(-41, l);
    l = 99;
    EXPECT_EQ(S_OK, calc->Increment(&l));
    EXPECT_EQ(100, l);
    s = 1;
    s2 = 2;
    EXPECT_EQ(S_OK, calc->Swap(&s, &s2));
    EXPECT_EQ(2, s);
    EXPECT_EQ(1, s2);
    f = 1.5f;
    EXPECT_EQ(S_OK, calc->Scale(&f, 3.0f));
    EXPECT_EQ(4.5f, f);
    // An input between two outputs checks that values go back to the right places: the high half
    // is 0x1234, the low half 0x5678.
    EXPECT_EQ(S_OK, calc->Split(&l, 0x12345678, &l2));
    EXPECT_EQ(0x1234, l);
    EXPECT_EQ(0x5678, l2);
    EXPECT_EQ(S_OK, calc->Twice(&i, 21));
    EXPECT_EQ(42, i);
    EXPECT_EQ(static_cast<HRESULT>(0x80070057), calc->Fail(static_cast<LONG>(0x80070057)));
    // S_FALSE is a success code too, and must not come back flattened to S_OK.
    EXPECT_EQ(S_FALSE, calc->Fail(S_FALSE));

    // Texts that are awkward to carry in XML: markup with quotes and an entity, letters outside
    // ASCII, the CDATA end mark, nothing at all, and brackets that only resemble that mark.
    const std::wstring texts[] = {L"<tag attr=\"v\">&amp; 'x'</tag>",
                                  L"Gr\u00fc\u00dfe, caf\u00e9, \u00a3 5", L"a]]>b", L"",
                                  L"a[bcd]]"};
    for (const auto& t : texts) {
        Bstr echoed;
        EXPECT_EQ(S_OK, calc->Echo(Bstr(t).Get(), echoed.Put()));
        EXPECT_EQ(t, echoed.Str());
    }
    Bstr joined;
    EXPECT_EQ(S_OK, calc->Concat(Bstr(L"Hello, ").Get(), Bstr(L"w\u00f6rld").Get(), joined.Put()));
    EXPECT_EQ(L"Hello, w\u00f6rld", joined.Str());
    // An in/out BSTR may be freed and replaced by the callee, so a raw string goes in and
    // Bstr::Own takes over whatever comes back.
    BSTR inout = SysAllocString(L"a < b");
    EXPECT_EQ(S_OK, calc->Append(&inout, Bstr(L" & c").Get()));
    EXPECT_EQ(L"a < b & c", Bstr::Own(inout).Str());
    Bstr word(L"na\u00efve");
    BSTR p = word.Get();
    EXPECT_EQ(S_OK, calc->Length(&p, &l));
    // The length counts UTF-16 units, so the accented letter is one, although it takes two bytes
    // in UTF-8.
    EXPECT_EQ(5, l);
    Bstr described;
    EXPECT_EQ(S_OK, calc->Describe(7, -8, 0.25f, described.Put()));
    EXPECT_EQ(L"short 7, int -8, float 0.25", described.Str());

    ComPtr<IStatistics> stats;
    ASSERT_EQ(S_OK, Delegate(CLSID_Calculator, stats));
    EXPECT_EQ(S_OK, stats->Average(3, 4, &f));
    EXPECT_EQ(3.5f, f);
    Bstr name;
    EXPECT_EQ(S_OK, stats->Name(name.Put()));
    EXPECT_EQ(L"Quenby sample calculator", name.Str());
}

TEST_F(EndToEnd, RemoteFailureComesBackAsIsWithItsLine) {
    auto calc = Calc();
    DebugOutputCapture capture;
    EXPECT_EQ(E_ACCESSDENIED, calc->Fail(E_ACCESSDENIED));
    EXPECT_TRUE(capture.Contains(
        "Unexpected application error in serialization object while serializing\n"));
}

TEST_F(EndToEnd, InterfaceTheServerDoesNotServeGivesStatus500) {
    // Only the client's catalog gets this entry; the server's setup program adds the calculator
    // and the value probe, but no greeter.
    Catalogue(CLSID_Greeter, IID_IGreeter, kEndpoint);
    ComPtr<IGreeter> greeter;
    ASSERT_EQ(S_OK, Delegate(CLSID_Greeter, greeter));
    LONG squared = 7;
    DebugOutputCapture capture;
    EXPECT_EQ(static_cast<HRESULT>(0x800401F4), greeter->Square(3, &squared));
    // The 7 put in beforehand shows that a failed call leaves the caller's output alone.
    EXPECT_EQ(7, squared);
    EXPECT_TRUE(capture.Contains("COM error in HTTP send/receive thread, 0x800401f4.\n"));
}

TEST_F(EndToEnd, ServerThatIsNotRunningGivesAnErrorWithinASecond) {
    // Empties the catalog first, so that the entry SetUp made for the live endpoint is gone. Port
    // 9 is the last of the test block, away from the server on port 0.
    WriteFileBytes(catalogFile_, "<Catalog/>");
    Catalogue(CLSID_Calculator, IID_ICalculator, L"http://" + LocalAddress(TestPort(9)) + L"/Calc");
    auto calc = Calc();
    LONG sum = 0;
    DWORD start = GetTickCount();
    EXPECT_TRUE(FAILED(calc->Add(1, 2, &sum)));
    // The limit covers the whole call, so a refused connection has to be reported promptly and not
    // waited out.
    EXPECT_LT(GetTickCount() - start, 1000u);
}

TEST_F(EndToEnd, SlowMethodBeyondTheTimeOut) {
    SetTimeout(1);
    auto calc = Calc();
    EXPECT_EQ(CO_E_REMOTE_COMMUNICATION_FAILURE, calc->Sleep(1000));
    SetTimeout(10000);
    LONG sum = 0;
    // The same interface pointer is used again: a call that timed out must not spoil the next one,
    // and the longer time-out has to reach an interface already handed out.
    EXPECT_EQ(S_OK, calc->Add(1, 2, &sum));
    EXPECT_EQ(3, sum);
}

TEST_F(EndToEnd, MissingResponseFileKeyFailsAfterTheExchange) {
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, std::wstring(kSoapKey) + L"\\HttpResponseFile");
    auto calc = Calc();
    LONG v = 1;
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), calc->Increment(&v));
    // A completed Increment would have left 2, so the 1 shows that a failed call does not touch an
    // in/out value.
    EXPECT_EQ(1, v);
}

TEST_F(EndToEnd, DumpFilesHoldTheEnvelopeAndTheResponse) {
    SetDumpFiles(dir_.File(L"request.xml"), dir_.File(L"response.xml"));
    auto calc = Calc();
    LONG l = 0, l2 = 0;
    ASSERT_EQ(S_OK, calc->Divide(17, 5, &l, &l2));
    auto request = ReadFileBytes(dir_.File(L"request.xml")).value_or("");
    auto response = ReadFileBytes(dir_.File(L"response.xml")).value_or("");
    // Position 0 means that the file begins with the envelope itself, with no XML declaration or
    // byte order mark before it.
    EXPECT_EQ(0u, request.find("<SOAP-ENV:Envelope")) << request;
    EXPECT_NE(std::string::npos,
              request.find("<m:Divide><dividend>17</dividend><divisor>5</divisor></m:Divide>"));
    // The last closing tag must start exactly its own length before the end, so not even a line
    // end may follow it.
    EXPECT_EQ(request.size() - std::string("</SOAP-ENV:Envelope>").size(),
              request.rfind("</SOAP-ENV:Envelope>"));
    EXPECT_NE(std::string::npos, response.find("<quotient>3</quotient>")) << response;
    EXPECT_NE(std::string::npos, response.find("<remainder>2</remainder>")) << response;
}

TEST_F(EndToEnd, ThreadsOnOneInterfaceTakeTurnsOnTwoRunAtOnce) {
    auto calc = Calc();
    ComPtr<IStatistics> stats;
    ComPtr<IUnknown> identity;
    ASSERT_EQ(S_OK, calc->QueryInterface(IID_IUnknown, identity.PutVoid()));
    // Asking through the identity gives a second interface of the same object, so the test
    // compares two interfaces and not two objects.
    ASSERT_EQ(S_OK, identity->QueryInterface(IID_IStatistics, stats.PutVoid()));
    // A sleeps 400 ms remotely; B starts 50 ms later. Through one interface B can only end
    // after A; through two it ends first.
    auto bEndsFirst = [](std::function<HRESULT()> a, std::function<HRESULT()> b) {
        ULONGLONG endA = 0, endB = 0;
        HRESULT ra = E_FAIL, rb = E_FAIL;
        std::thread ta([&] {
            // COM is entered per thread, so each one does it before its first call through the
            // interface.
            ComInit com;
            ra = a();
            endA = GetTickCount64();
        });
        std::thread tb([&] {
            ComInit com;
            Sleep(50);
            rb = b();
            endB = GetTickCount64();
        });
        ta.join();
        tb.join();
        EXPECT_EQ(S_OK, ra);
        EXPECT_EQ(S_OK, rb);
        // Both threads have been joined, so the times can be read without a lock. Equal ticks
        // count as B not ending first.
        return endB < endA;
    };
    FLOAT mean;
    auto sleepOnCalc = [&] { return calc->Sleep(400); };
    // Add has to wait its turn behind Sleep, so it ends after the 400 ms although it is quick in
    // itself.
    EXPECT_FALSE(bEndsFirst(sleepOnCalc, [&] {
        LONG sum;
        return calc->Add(1, 1, &sum);
    }));
    // Average starts at about 50 ms and does not wait for Sleep, so it should be done well before
    // 400 ms.
    EXPECT_TRUE(bEndsFirst(sleepOnCalc, [&] { return stats->Average(1, 2, &mean); }));
}

}  // namespace
