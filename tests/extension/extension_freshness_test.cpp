// What the extension keeps between requests must never be seen: a change of the catalog, of
// a served type library's file or of a class's registration made between two requests is
// what the second request goes by.
#include "file_identity.h"
#include "inprocess_extension.h"
#include "served_identities.h"
#include "response_reader.h"
#include "served_objects.h"
#include "soap_catalog.h"
#include "soap_request.h"
#include "com_owners.h"
#include "text_conversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace quenby;
using namespace quenby::test;

namespace {

const wchar_t kServerKey[] = L"CLSID\\{8F5C33CB-7935-411D-8B70-B104DDD372AF}\\InprocServer32";

class Freshness : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(0u, RegisterServer(BinPath(L"SampleObjects.dll")));
        served_ = std::make_unique<ServedObjects>();
        ASSERT_TRUE(extension_.Loaded());
    }
    void TearDown() override {
        served_.reset();
        RegisterServer(BinPath(L"SampleObjects.dll"));
    }

    HRESULT CatalogueCalculator(const std::wstring& typeLibrary) {
        return served_->Catalogue(AnsiToWide(kCalculator), AnsiToWide(kICalculator), typeLibrary);
    }

    // Add(2, 3) answered with its sum: true; the fixed fault: false. `cut` bytes are left off
    // the end of the body.
    bool AddAnswered(std::size_t cut = 0) {
        ExtensionCall call;
        call.soapAction = CalculatorAddAction();
        call.body = RequestText(CalculatorAdd("2", "3"));
        call.body.resize(call.body.size() - cut);
        ExtensionResult r = extension_.Call(call);
        if (r.httpStatus == "500 Internal Server Error") return false;
        EXPECT_EQ("200 OK", r.httpStatus) << r.written;
        EXPECT_EQ("5", ReadResponse(r.written).Value("sum")) << r.written;
        return true;
    }

    // A file is kept from only once its last change lies far enough back to be told apart
    // from the next; until then every request reads it anew, which would prove nothing.
    static void WaitUntilSettled(const std::wstring& path) {
        for (int i = 0; i < 100 && !FileIdentity::Of(path); ++i) Sleep(100);
        ASSERT_TRUE(FileIdentity::Of(path)) << "never settled";
    }

    // A change is seen right after it by its recency, and once it has settled by the file's
    // new identity: both must give the answer the changed file gives.
    void ExpectAnsweredNowAndSettled(bool answered, const std::wstring& changedFile) {
        EXPECT_EQ(answered, AddAnswered()) << "right after the change";
        WaitUntilSettled(changedFile);
        EXPECT_EQ(answered, AddAnswered()) << "once the change has settled";
    }

    // Writes the file anew with one text replaced by another of the same length, and gives it
    // back its last write time: only the file index or the change time tells it apart.
    static void RewriteSameSizeAndTime(const std::wstring& path, const std::string& from,
                                       const std::string& to, bool replaceAtomically) {
        ASSERT_EQ(from.size(), to.size());
        std::string bytes = ReadFileBytes(path).value_or("");
        const std::size_t at = bytes.find(from);
        ASSERT_NE(std::string::npos, at) << bytes;
        bytes.replace(at, from.size(), to);
        FILETIME written = LastWriteTime(path);
        const std::wstring target = replaceAtomically ? path + L".new" : path;
        WriteFileBytes(target, bytes);
        SetLastWriteTime(target, written);
        if (replaceAtomically) {
            ASSERT_TRUE(MoveFileExW(target.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
        }
        FILETIME now = LastWriteTime(path);
        ASSERT_EQ(0, CompareFileTime(&written, &now));
    }

    ComInit com_;
    std::unique_ptr<ServedObjects> served_;
    InProcessExtension extension_;
    TempDir dir_;
};

const char kCatalogued[] = "CLSID=\"{8F5C33CB";
const char kOtherClass[] = "CLSID=\"{8F5C33CC";

TEST_F(Freshness, ACatalogEntryAddedBetweenTwoRequestsIsServedByTheSecond) {
    WaitUntilSettled(served_->CatalogFile());
    EXPECT_FALSE(AddAnswered());
    ASSERT_EQ(S_OK, CatalogueCalculator(BinPath(L"SampleObjects.dll")));
    ExpectAnsweredNowAndSettled(true, served_->CatalogFile());
}

TEST_F(Freshness, ACatalogEntryRemovedOrChangedBetweenTwoRequestsIsRefusedByTheSecond) {
    struct Case {
        const char* what;
        std::function<void(const std::wstring& catalogFile)> change;
    };
    const Case cases[] = {
        {"removed through the catalog",
         [](const std::wstring&) {
             ComPtr<ISOAPCatalog> c;
             ASSERT_EQ(S_OK, c.CreateInstance(CLSID_SOAPCat));
             Bstr clsid(AnsiToWide(kCalculator)), iid(AnsiToWide(kICalculator));
             Variant served = Variant::FromBool(false);
             ASSERT_EQ(S_OK, c->Remove(clsid.Get(), iid.Get(), *served.Get()));
         }},
        {"changed in place, same size and last write time",
         [](const std::wstring& file) {
             RewriteSameSizeAndTime(file, kCatalogued, kOtherClass, false);
         }},
        {"replaced by a file of the same size and last write time",
         [](const std::wstring& file) {
             RewriteSameSizeAndTime(file, kCatalogued, kOtherClass, true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        served_ = std::make_unique<ServedObjects>();
        ASSERT_EQ(S_OK, CatalogueCalculator(BinPath(L"SampleObjects.dll")));
        WaitUntilSettled(served_->CatalogFile());
        EXPECT_TRUE(AddAnswered());
        c.change(served_->CatalogFile());
        ExpectAnsweredNowAndSettled(false, served_->CatalogFile());
    }
}

TEST_F(Freshness, TheCatalogFileNamedAnewBetweenTwoRequestsIsReadByTheSecond) {
    ASSERT_EQ(S_OK, CatalogueCalculator(BinPath(L"SampleObjects.dll")));
    const std::wstring serving = served_->CatalogFile(), empty = dir_.File(L"empty.xml");
    WriteFileBytes(empty, "<Catalog/>");
    const wchar_t key[] = L"Software\\Quenby\\SOAP\\CatalogFile";
    EXPECT_TRUE(AddAnswered());
    SetRegistryDefault(HKEY_LOCAL_MACHINE, key, empty);
    EXPECT_FALSE(AddAnswered());
    SetRegistryDefault(HKEY_LOCAL_MACHINE, key, serving);
    EXPECT_TRUE(AddAnswered());
}

TEST_F(Freshness, ATypeLibraryFileReplacedBetweenTwoRequestsIsReadByTheSecond) {
    // One describes the calculator's interface, the other does not.
    const std::wstring describing = SAMPLE_OBJECTS_TLB, other = FixtureTypeLibrary();
    const std::wstring file = dir_.File(L"served.tlb");
    auto put = [&](const std::wstring& from) {
        const std::wstring next = file + L".new";
        ASSERT_TRUE(CopyFileW(from.c_str(), next.c_str(), FALSE));
        ASSERT_TRUE(MoveFileExW(next.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING));
    };
    put(describing);
    ASSERT_EQ(S_OK, CatalogueCalculator(file));
    WaitUntilSettled(file);
    EXPECT_TRUE(AddAnswered());
    put(other);
    ExpectAnsweredNowAndSettled(false, file);
    put(describing);
    ExpectAnsweredNowAndSettled(true, file);
}

TEST_F(Freshness, AFolderSwappedForOneWhoseFileHasTheSameSizeAndStampsIsReadByTheNextRequest) {
    // The calculator's interface under another IID: a library of the same size that does not
    // describe it.
    const std::string iid("\xE6\xB1\x3D\x79\x85\xCE\xCF\x44\xB7\x1A\xE6\x2E\x0C\xEB\x4F\xB6", 16);
    const std::string describing = ReadFileBytes(SAMPLE_OBJECTS_TLB).value_or("");
    std::string other = describing;
    for (std::size_t at = other.find(iid); at != std::string::npos; at = other.find(iid, at))
        other[at + 15] = '\xB7';
    ASSERT_NE(describing, other);

    struct Case {
        const char* what;
        const wchar_t* fileName;
        // The file that serves the call and one that does not, and the catalog set to use the
        // first's path.
        std::function<void(const std::wstring& path, std::string& serving, std::string& not_)>
            prepare;
    };
    const wchar_t kCatalogKey[] = L"Software\\Quenby\\SOAP\\CatalogFile";
    const Case cases[] = {
        {"the catalog", L"catalog.xml",
         [&](const std::wstring& path, std::string& serving, std::string& notServing) {
             ASSERT_EQ(S_OK, CatalogueCalculator(BinPath(L"SampleObjects.dll")));
             serving = ReadFileBytes(served_->CatalogFile()).value_or("");
             notServing = serving;
             const std::size_t at = notServing.find(kCatalogued);
             ASSERT_NE(std::string::npos, at) << serving;
             notServing.replace(at, std::strlen(kCatalogued), kOtherClass);
             SetRegistryDefault(HKEY_LOCAL_MACHINE, kCatalogKey, path);
         }},
        {"a type library", L"served.tlb",
         [&](const std::wstring& path, std::string& serving, std::string& notServing) {
             serving = describing;
             notServing = other;
             ASSERT_EQ(S_OK, CatalogueCalculator(path));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        served_ = std::make_unique<ServedObjects>();
        TempDir dir;
        const std::wstring cur = dir.File(L"cur"), good = dir.File(L"good"), bad = dir.File(L"bad");
        ASSERT_TRUE(CreateDirectoryW(cur.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW(bad.c_str(), nullptr));
        const std::wstring file = cur + L"\\" + c.fileName;
        std::string serving, notServing;
        c.prepare(file, serving, notServing);
        ASSERT_TRUE(WriteTwinFiles(file, serving, bad + L"\\" + c.fileName, notServing));
        WaitUntilSettled(file);
        WaitUntilSettled(bad + L"\\" + c.fileName);
        // `mv cur good; mv bad cur`, and back, each swap seen by the request after it.
        auto swap = [&](const std::wstring& away, const std::wstring& in) {
            ASSERT_TRUE(MoveFileExW(cur.c_str(), away.c_str(), 0));
            ASSERT_TRUE(MoveFileExW(in.c_str(), cur.c_str(), 0));
        };
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            EXPECT_TRUE(AddAnswered());
            EXPECT_TRUE(AddAnswered()) << "from what was kept";
            swap(good, bad);
            EXPECT_FALSE(AddAnswered()) << "the swapped-in file was not read";
            EXPECT_FALSE(AddAnswered()) << "from what was kept";
            swap(bad, good);
        }
    }
}

TEST_F(Freshness, AClassReRegisteredBetweenTwoRequestsIsCreatedFromItsNewServer) {
    ASSERT_EQ(S_OK, CatalogueCalculator(BinPath(L"SampleObjects.dll")));
    EXPECT_TRUE(AddAnswered());
    const std::wstring copy = dir_.File(L"CalculatorCopy.dll");
    ASSERT_TRUE(CopyFileW(BinPath(L"SampleObjects.dll").c_str(), copy.c_str(), FALSE));
    ASSERT_EQ(nullptr, GetModuleHandleW(copy.c_str()));
    SetRegistryDefault(HKEY_CLASSES_ROOT, kServerKey, copy);
    EXPECT_TRUE(AddAnswered());
    EXPECT_NE(nullptr, GetModuleHandleW(copy.c_str())) << "not created from the new server";
    SetRegistryDefault(HKEY_CLASSES_ROOT, kServerKey, dir_.File(L"NoSuchServer.dll"));
    EXPECT_FALSE(AddAnswered());
}

TEST_F(Freshness, ABodyThatDoesNotParseIsRefusedAfterOneThatDid) {
    ASSERT_EQ(S_OK, CatalogueCalculator(BinPath(L"SampleObjects.dll")));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(AddAnswered());
        EXPECT_FALSE(AddAnswered(12)) << "an earlier request's document was read";
    }
}

}  // namespace
