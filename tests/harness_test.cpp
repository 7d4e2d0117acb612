// The test helpers themselves: later tests lean on each of them.
#include "debug_output.h"
#include "http_client.h"
#include "wine_test.h"

#include <gtest/gtest.h>

using namespace quenby;
using namespace quenby::test;

// Each OutputDebugStringA call gives one entry with its newline kept, and Lines must hold exactly
// these two, in order.
TEST(Harness, CollectsDebuggerOutputOfThisProcess) {
    DebugOutputCapture capture;
    OutputDebugStringA("first line\n");
    OutputDebugStringA("second line\n");
    auto lines = capture.Lines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("first line\n", lines[0]);
    EXPECT_EQ("second line\n", lines[1]);
    EXPECT_TRUE(capture.Contains("second"));
    EXPECT_FALSE(capture.Contains("third"));
}

TEST(Harness, RegistryDefaultsRoundTrip) {
    const std::wstring key = L"Software\\Quenby\\HarnessTest";
    // A run that broke off may have left the key behind, which would spoil the check that it has
    // no default.
    DeleteRegistryTree(HKEY_CURRENT_USER, key);
    EXPECT_FALSE(ReadRegistryDefault(HKEY_CURRENT_USER, key).has_value());
    SetRegistryDefault(HKEY_CURRENT_USER, key + L"\\Sub", L"C:\\some path\\file.txt");
    EXPECT_EQ(L"C:\\some path\\file.txt", ReadRegistryDefault(HKEY_CURRENT_USER, key + L"\\Sub"));
    DeleteRegistryTree(HKEY_CURRENT_USER, key);
    // Only the subkey was written to, yet its parent must be gone too, so the deletion takes the
    // whole tree.
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, key));
}

TEST(Harness, RunsProgramsAndReportsTheirExitCodeAndOutput) {
    std::string out;
    // The & makes cmd run exit 7 after echo, so one command gives both output and a known exit
    // code.
    EXPECT_EQ(7u, RunProgram(L"cmd.exe /c echo hello& exit 7", &out));
    EXPECT_NE(std::string::npos, out.find("hello"));
}

TEST(Harness, TempDirIsRemovedWithItsFiles) {
    std::wstring path;
    {
        // The inner block ends the directory's life before its path is checked.
        TempDir dir;
        path = dir.Path();
        WriteFileBytes(dir.File(L"a.txt"), "abc");
        EXPECT_EQ("abc", ReadFileBytes(dir.File(L"a.txt")));
    }
    EXPECT_FALSE(FileExists(path));
}

TEST(Harness, BuildPathsPointAtTheBuild) {
    EXPECT_TRUE(FileExists(BinPath(L"harness_tests.exe")));
    EXPECT_TRUE(FileExists(SourcePath(L"CMakeLists.txt")));
}

// Under the harness the ports are the ones it took; run by hand, ones the program found.
TEST(Harness, GivesThisProgramTenPortsOnWhichNothingListens) {
    // Empty when the program is run by hand; then only the spacing and silence of the ports are
    // checked.
    const std::wstring given = Env(L"TEST_PORT");
    if (!given.empty()) {
        EXPECT_EQ(std::stoul(given), TestPort(0));
    }
    // The ports are consecutive: if the first is 9000, TestPort(9) is 9009. A refused connection
    // shows that nothing listens there.
    for (int n = 0; n < 10; ++n) {
        EXPECT_EQ(TestPort(0) + n, TestPort(n));
        HttpClient client;
        EXPECT_FALSE(client.Connect(TestPort(n))) << n;
    }
}
