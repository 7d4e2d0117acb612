// SteerageCmd as a script runs it: its commands, exit codes and messages.
#include "config_machine.h"
#include "text_conversion.h"

#include <gtest/gtest.h>

using namespace quenby;
using namespace quenby::config::test;
using quenby::test::BinPath;
using quenby::test::ReadRegistryDefault;

namespace {

const std::wstring kClassKey = std::wstring(L"CLSID\\") + kFixtureClsid;

// Runs the command-line program once per command and judges it by exit code, printed text, the
// catalog as listed, and the registry. What one command leaves for the next is found in the
// catalog file and the registry, so both are reset before and after each test.
class Console : public ::testing::Test {
  protected:
    void SetUp() override {
        PrepareMachine();
        ResetCatalog();
    }
    void TearDown() override { ResetCatalog(); }
    // The program's path is quoted in case it holds spaces, while the arguments are passed on as
    // written, so a caller must quote its own. The text is handed out whatever the exit code,
    // because the failure tests read the messages too.
    DWORD Run(const std::wstring& args, std::string* out = nullptr) {
        std::string text;
        DWORD code =
            quenby::test::RunProgram(L"\"" + BinPath(L"SteerageCmd.exe") + L"\" " + args, &text);
        if (out) *out = text;
        return code;
    }
    // Gives only the class and the interface; the caller adds the direction, --remote or --served,
    // and any further options.
    static std::wstring Target(const wchar_t* iid = kCounterIid) {
        return std::wstring(L"--class ") + kFixtureClsid + L" --interface " + iid;
    }
    // Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value. The
    // text comes back even when the exit code was wrong.
    std::string Listing() {
        std::string out;
        EXPECT_EQ(0u, Run(L"list", &out));
        return out;
    }
    static bool Has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
};

// Narrow copies of kFixtureClsid and kCounterIid for comparing with the program's output, which is
// read as bytes. They have to change together with the wide ones.
const std::string kClassA = "{6C1D2A01-5E4B-4C3A-9A10-C0F1C0F1A0C0}";
const std::string kCounterA = "{6C1D2A01-5E4B-4C3A-9A10-C0F1C0F1A001}";

}  // namespace

TEST_F(Console, AddUpdateRemoveForRemoteUse) {
    std::string out;
    // The namespace goes in as x:urn-c and is listed as m::urn-c, so the prefix in the listing is
    // not the one typed.
    ASSERT_EQ(0u,
              Run(L"add " + Target() + L" --remote --url http://h/soap --namespace x:urn-c", &out));
    EXPECT_TRUE(Has(out, "Object/interface successfully added to the SOAP catalog.")) << out;
    EXPECT_EQ("remote\t" + kClassA + "\t" + kCounterA + "\thttp://h/soap\tm::urn-c\r\n", Listing());
    // Adding for remote use also points the class at the surrogate; the removal at the end of the
    // test has to bring the fixture's own path back.
    EXPECT_EQ(kSurrogatePath,
              ReadRegistryDefault(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32"));

    // No namespace is given this time, and the listing then ends in a bare m::, which shows that
    // update does not keep the earlier urn-c.
    ASSERT_EQ(0u, Run(L"update " + Target() + L" --remote --url http://new/", &out));
    EXPECT_TRUE(Has(out, "successfully updated")) << out;
    EXPECT_TRUE(Has(out, "m::")) << out;  // the note about the bare namespace
    EXPECT_EQ("remote\t" + kClassA + "\t" + kCounterA + "\thttp://new/\tm::\r\n", Listing());

    ASSERT_EQ(0u, Run(L"remove " + Target() + L" --remote", &out));
    EXPECT_TRUE(Has(out, "successfully removed")) << out;
    EXPECT_EQ("", Listing());
    EXPECT_EQ(FixtureServerPath(),
              ReadRegistryDefault(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32"));
}

TEST_F(Console, ServedEntryLeavesTheRegistryAlone) {
    ASSERT_EQ(0u, Run(L"add " + Target() + L" --served"));
    // A served entry has three columns only, with no URL or namespace after the interface.
    EXPECT_EQ("served\t" + kClassA + "\t" + kCounterA + "\r\n", Listing());
    EXPECT_EQ(FixtureServerPath(),
              ReadRegistryDefault(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32"));
}

TEST_F(Console, AServedEntryMayLivePerObject) {
    std::string out;
    ASSERT_EQ(0u, Run(L"add " + Target() + L" --served --per-object", &out)) << out;
    EXPECT_EQ("served\t" + kClassA + "\t" + kCounterA + "\tper object\r\n", Listing());
    ASSERT_EQ(0u, Run(L"update " + Target() + L" --served --per-object", &out)) << out;
    EXPECT_EQ("served\t" + kClassA + "\t" + kCounterA + "\tper object\r\n", Listing());
    // An update writes the entry anew: without the option it lives per request again.
    ASSERT_EQ(0u, Run(L"update " + Target() + L" --served", &out)) << out;
    EXPECT_EQ("served\t" + kClassA + "\t" + kCounterA + "\r\n", Listing());
    EXPECT_EQ(1u, Run(L"add " + Target() + L" --remote --url http://h/ --per-object", &out));
    EXPECT_TRUE(Has(out, "--per-object is for --served entries")) << out;
    EXPECT_EQ("served\t" + kClassA + "\t" + kCounterA + "\r\n", Listing());
}

TEST_F(Console, GuidsAreWrittenInTheDialogsForm) {
    // The same two GUIDs in lower case; the listing must show them in upper case.
    ASSERT_EQ(0u, Run(L"add --class {6c1d2a01-5e4b-4c3a-9a10-c0f1c0f1a0c0} --interface "
                      L"{6c1d2a01-5e4b-4c3a-9a10-c0f1c0f1a001} --served"));
    EXPECT_EQ("served\t" + kClassA + "\t" + kCounterA + "\r\n", Listing());
}

TEST_F(Console, RedirectAndRestore) {
    std::string out;
    // An entry for remote use whose clients create the surrogate themselves: one that leaves
    // the class's registration as it is.
    ASSERT_EQ(0u, Run(L"add " + Target() + L" --remote --delegation --url http://h/soap"));
    ASSERT_EQ(FixtureServerPath(),
              ReadRegistryDefault(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32"));
    ASSERT_EQ(0u, Run(std::wstring(L"redirect --class ") + kFixtureClsid, &out));
    EXPECT_EQ(kSurrogatePath,
              ReadRegistryDefault(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32"));
    EXPECT_EQ(FixtureServerPath(),
              ReadRegistryDefault(HKEY_CLASSES_ROOT, kClassKey + L"\\OldInprocServer32"));
    EXPECT_TRUE(Has(out, "Class registration redirected")) << out;
    ASSERT_EQ(0u, Run(std::wstring(L"redirect --class ") + kFixtureClsid + L" --delegation", &out));
    EXPECT_TRUE(Has(out, "Class registration restored (delegation needs no redirection)")) << out;
    EXPECT_FALSE(Has(out, "redirected")) << out;
    EXPECT_EQ(FixtureServerPath(),
              ReadRegistryDefault(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32"));
    ASSERT_EQ(0u, Run(std::wstring(L"redirect --class ") + kFixtureClsid));
    ASSERT_EQ(0u, Run(std::wstring(L"restore --class ") + kFixtureClsid, &out));
    EXPECT_TRUE(Has(out, "restored")) << out;
    EXPECT_EQ(FixtureServerPath(),
              ReadRegistryDefault(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32"));
    EXPECT_FALSE(
        quenby::test::RegistryKeyExists(HKEY_CLASSES_ROOT, kClassKey + L"\\OldInprocServer32"));
}

TEST_F(Console, RedirectRefusesAClassWithoutAnEntryForRemoteUse) {
    struct Case {
        const char* what;
        const wchar_t* add;  // what the catalog holds first, if anything
    } cases[] = {
        {"nothing catalogued", nullptr},
        {"the class only served", L" --served"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetCatalog();
        if (c.add) {
            ASSERT_EQ(0u, Run(L"add " + Target() + c.add));
        }
        for (const wchar_t* option : {L"", L" --delegation"}) {
            std::string out;
            EXPECT_EQ(2u, Run(std::wstring(L"redirect --class ") + kFixtureClsid + option, &out));
            EXPECT_TRUE(Has(out, "has no entry for remote use in the SOAP catalog")) << out;
            EXPECT_FALSE(Has(out, "Class registration")) << out;
            EXPECT_EQ(FixtureServerPath(),
                      ReadRegistryDefault(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32"));
            EXPECT_FALSE(quenby::test::RegistryKeyExists(HKEY_CLASSES_ROOT,
                                                         kClassKey + L"\\OldInprocServer32"));
        }
    }
}

TEST_F(Console, FailuresAreExplainedWithAnExitCode) {
    // Code 1 goes with command lines that cannot be understood, such as a missing option or a
    // malformed GUID, and code 2 with well-formed commands that then fail. The message only has to
    // contain the given text.
    struct Case {
        const wchar_t* args;
        DWORD code;
        const char* says;
    } cases[] = {
        {L"", 1, "no command given"},
        {L"frobnicate", 1, "unknown command"},
        {L"add --class", 1, "needs a value"},
        {L"add --served", 1, "give --class and --interface"},
        {L"add --class {6C1D2A01-5E4B-4C3A-9A10-C0F1C0F1A0C0} --interface "
         L"{6C1D2A01-5E4B-4C3A-9A10-C0F1C0F1A001}",
         1, "give one of --remote and --served"},
        {L"add --class {6C1D2A01-5E4B-4C3A-9A10-C0F1C0F1A0C0} --interface "
         L"{6C1D2A01-5E4B-4C3A-9A10-C0F1C0F1A001} --remote",
         2, "You must provide an endpoint URL."},
        {L"add --class nonsense --interface {6C1D2A01-5E4B-4C3A-9A10-C0F1C0F1A001} --served", 1,
         "--class \"nonsense\": the text is not a GUID in braces"},
        {L"remove --class {6C1D2A01-5E4B-4C3A-9A10-C0F1C0F1A0C0} --interface {6C1D2A01} --served",
         1, "--interface \"{6C1D2A01}\": the text is not a GUID"},
        {L"restore --class 12", 1, "--class \"12\""},
        {L"remove --class {6C1D2A01-5E4B-4C3A-9A10-C0F1C0F1A0C0} --interface "
         L"{6C1D2A01-5E4B-4C3A-9A10-C0F1C0F1A001} --served",
         2, "nothing was removed"},
        {L"add --class {6C1D2A01-5E4B-4C3A-9A10-C0F1C0F1A0C0} --interface "
         L"{6C1D2A01-5E4B-4C3A-9A10-C0F1C0F1A002} --served",
         2, "error 0x80004002"},
        {L"add --class {6C1D2A01-5E4B-4C3A-9A10-C0F1C0F1AFFF} --interface "
         L"{6C1D2A01-5E4B-4C3A-9A10-C0F1C0F1A001} --served",
         2, "error 0x80040154"},
        {L"restore --class {6C1D2A01-5E4B-4C3A-9A10-C0F1C0F1AFFF}", 2, "error 0x800703F5"},
        {L"help", 0, "usage:"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(c.code, Run(c.args, &out)) << WideToAnsi(c.args);
        EXPECT_TRUE(Has(out, c.says)) << WideToAnsi(c.args) << "\n" << out;
    }
    // Nothing is reset between the cases, so an empty listing here shows that no failed add left
    // an entry behind.
    EXPECT_EQ("", Listing());
}

TEST_F(Console, AddingTwiceAsksForUpdate) {
    ASSERT_EQ(0u, Run(L"add " + Target() + L" --served"));
    std::string out;
    // The second add asks for the other direction, remote after served, and is still refused with
    // a pointer to update.
    EXPECT_EQ(2u, Run(L"add " + Target() + L" --remote --url http://h/ --namespace n", &out));
    EXPECT_TRUE(Has(out, "use update")) << out;
}

TEST_F(Console, ListWithoutACatalogFileFails) {
    quenby::test::SetRegistryDefault(HKEY_LOCAL_MACHINE, L"Software\\Quenby\\SOAP\\CatalogFile",
                                     BinPath(L"no-such-catalog.xml"));
    std::string out;
    const DWORD code = Run(L"list", &out);
    // Put back before the checks, because ResetCatalog does not write this setting and
    // PrepareMachine does so only once; later tests would otherwise look for the missing file.
    quenby::test::SetRegistryDefault(HKEY_LOCAL_MACHINE, L"Software\\Quenby\\SOAP\\CatalogFile",
                                     BinPath(L"config_tests_catalog.xml"));
    EXPECT_EQ(2u, code);
    EXPECT_TRUE(Has(out, "error 0x")) << out;
}

TEST_F(Console, ListShowsEachDirectionAsTheFileHoldsIt) {
    // The ids are deliberately no GUIDs, and the listing repeats them as they stand. A TLB element
    // between the interfaces must not disturb the walk. An isOutgoing value other than true or
    // false, or none at all, is listed as "neither", with the reason in the last column.
    quenby::test::WriteFileBytes(
        BinPath(L"config_tests_catalog.xml"),
        "<Catalog><Object CLSID=\"{A}\">"
        "<Interface IID=\"{1}\" isOutgoing=\"true\"><EndpointURL>http://h/</EndpointURL>"
        "<Namespace>m::x</Namespace></Interface><TLB>a.tlb</TLB>"
        "<Interface IID=\"{2}\" isOutgoing=\"false\"/>"
        "<Interface IID=\"{3}\" isOutgoing=\"yes\"/>"
        "<Interface IID=\"{4}\"/></Object></Catalog>");
    EXPECT_EQ(
        "remote\t{A}\t{1}\thttp://h/\tm::x\r\n"
        "served\t{A}\t{2}\r\n"
        "neither\t{A}\t{3}\tisOutgoing=\"yes\"\r\n"
        "neither\t{A}\t{4}\tno isOutgoing\r\n",
        Listing());
}
