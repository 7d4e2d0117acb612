// Bench.exe run as a user runs it: the registry names the file, the program prints its
// banner and "Complete." and writes the whole request there.
#include "packet_fixtures.h"
#include "wine_test.h"
#include "system_owners.h"

using namespace quenby;
using namespace quenby::test;

namespace {

// Runs the built Bench.exe as a child process and checks its exit code, its printed text and the
// file it writes. A test first puts the HttpRequestFile key into the state it wants, then calls
// RunBench, then compares. The state lies under HKEY_LOCAL_MACHINE, so the tests need the right to
// write there and must not run side by side. The fixture takes the keys away again after each
// test.
const std::wstring kSoapKey = L"Software\\Quenby\\SOAP";
const std::wstring kRequestFileKey = kSoapKey + L"\\HttpRequestFile";
const std::string kBanner = "Testing HTTP/SOAP Packet Objects\n+------------------------------+\n";

struct BenchRun {
    DWORD exitCode;
    std::string output;  // line ends as "\n"
};

BenchRun RunBench() {
    std::string raw;
    DWORD code = RunProgram(L"\"" + BinPath(L"Bench.exe") + L"\"", &raw);
    std::string output;
    for (char c : raw) {
        // The child may end its lines with CR LF; dropping every CR lets the expected texts be
        // written with "\n" alone.
        if (c != '\r') output.push_back(c);
    }
    return {code, output};
}

// Leaves the machine's SOAP key as the test found it.
class BenchTest : public ::testing::Test {
  protected:
    // Noted before a test creates anything, because creating the subkey also creates a missing
    // SOAP key above it, and TearDown could not tell the two apart later.
    void SetUp() override { hadSoapKey_ = RegistryKeyExists(HKEY_LOCAL_MACHINE, kSoapKey); }
    void TearDown() override {
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, kRequestFileKey);
        if (!hadSoapKey_) DeleteRegistryTree(HKEY_LOCAL_MACHINE, kSoapKey);
    }

    TempDir dir_;
    bool hadSoapKey_ = false;
};

}  // namespace

TEST_F(BenchTest, WritesTheWholeRequestToTheRegisteredFile) {
    const std::wstring file = dir_.File(L"request.txt");
    // A longer file already there must be replaced, not written over.
    WriteFileBytes(file, std::string(2000, 'x'));
    SetRegistryDefault(HKEY_LOCAL_MACHINE, kRequestFileKey, file);
    const BenchRun run = RunBench();
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_EQ(kBanner + "Complete.\n", run.output);
    const auto written = ReadFileBytes(file);
    ASSERT_TRUE(written.has_value());
    // Compared as bytes, so a "\r\n" that became "\r\r\n" on its way to the file would fail here.
    EXPECT_EQ(SampleRequestText("http://www.stockquoteserver.com"), *written);
    EXPECT_NE(std::string::npos, written->find("\r\nContent-Length: 414\r\n"));
}

TEST_F(BenchTest, MissingKeysEndWithTheRegistryErrorAndOnlyTheBanner) {
    for (bool soapKeyToo : {false, true}) {
        SCOPED_TRACE(soapKeyToo ? "no SOAP key" : "no HttpRequestFile subkey");
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, kRequestFileKey);
        if (soapKeyToo) {
            DeleteRegistryTree(HKEY_LOCAL_MACHINE, kSoapKey);
        } else {
            RegKey soap;
            // Keeps the parent key present, so that only the subkey is missing in this round.
            ASSERT_EQ(ERROR_SUCCESS, soap.Create(HKEY_LOCAL_MACHINE, kSoapKey.c_str()));
        }
        const BenchRun run = RunBench();
        // This is ERROR_FILE_NOT_FOUND (2) as an HRESULT: 0x80070000 + 2.
        EXPECT_EQ(0x80070002u, run.exitCode);
        EXPECT_EQ(kBanner, run.output);
    }
}

TEST_F(BenchTest, NoUsableDefaultValueMeansNoFileButStillComplete) {
    struct Case {
        const char* what;
        std::wstring path;  // empty: the subkey has no default value
    };
    const Case cases[] = {
        {"no default value", L""},
        {"a folder that does not exist", dir_.File(L"missing\\request.txt")},
        {"a path longer than the value buffer", dir_.File(std::wstring(300, 'p'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts without the subkey, so that the path of one case is not still there for the next.
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, kRequestFileKey);
        if (c.path.empty()) {
            RegKey sub;
            ASSERT_EQ(ERROR_SUCCESS, sub.Create(HKEY_LOCAL_MACHINE, kRequestFileKey.c_str()));
        } else {
            SetRegistryDefault(HKEY_LOCAL_MACHINE, kRequestFileKey, c.path);
        }
        const BenchRun run = RunBench();
        EXPECT_EQ(0u, run.exitCode);
        EXPECT_EQ(kBanner + "Complete.\n", run.output);
        if (!c.path.empty()) {
            EXPECT_FALSE(FileExists(c.path));
        }
    }
    // The program must not create the missing folder either.
    EXPECT_FALSE(FileExists(dir_.File(L"missing")));
}
