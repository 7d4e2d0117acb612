// What Portico sends of an object's error information: only a description the object says it
// supports for the interface, escaped; nothing else, and the thread left without any.
#include "object_error.h"

#include "com_owners.h"
#include "wine_test.h"

#include <gtest/gtest.h>

#include <string>

using namespace quenby;
using namespace quenby::extension;

namespace {

// Differs from kOther in its first field alone. Failing answers S_OK for this one and S_FALSE for
// the other.
const IID kServed = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
const IID kOther = {0x66666666, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};

// An object that supports error information for kServed only, or has no ISupportErrorInfo.
class Failing : public ISupportErrorInfo {
  public:
    explicit Failing(bool supports) : supports_(supports) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        // IUnknown is answered for both kinds of object. Without supports_ the query for
        // ISupportErrorInfo fails, as it does on an object that never implemented it.
        if (riid == IID_IUnknown || (supports_ && riid == IID_ISupportErrorInfo)) {
            *ppv = static_cast<ISupportErrorInfo*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are fixed and nothing is deleted, because the object lives on the test's stack.
    // References taken and released by the code under test must not end it.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override {
        return riid == kServed ? S_OK : S_FALSE;
    }

  private:
    bool supports_;
};

// Fills an error object through ICreateErrorInfo, then puts the same object on the thread through
// its IErrorInfo. A failing ASSERT leaves only this function, not the test that called it.
void SetThreadError(const wchar_t* description, const wchar_t* source) {
    ComPtr<ICreateErrorInfo> create;
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(S_OK, CreateErrorInfo(create.Put()));
    create->SetDescription(const_cast<LPOLESTR>(description));
    create->SetSource(const_cast<LPOLESTR>(source));
    ASSERT_EQ(S_OK, create->QueryInterface(IID_IErrorInfo, info.PutVoid()));
    ASSERT_EQ(S_OK, SetErrorInfo(0, info.Get()));
}

TEST(ObjectError, OnlyADescriptionTheObjectSupportsIsSent) {
    ComInit com;
    // The first row carries markup characters, which come out as entities, two accented letters,
    // which come out as the UTF-8 bytes c3 a9, and the control character 1, which XML 1.0 cannot
    // hold and which is dropped.
    struct Case {
        const char* name;
        bool supports;
        const IID& iid;
        const wchar_t* description;  // null: no error information at all
        std::string element;
    } cases[] = {
        {"supported", true, kServed, L"Disk <full> & \u00e9t\u00e9\x01",
         std::string(
             "<q:error xmlns:q=\"urn:schemas-quenby-com:COM\"><description>Disk &lt;full&gt; "
             "&amp; \xc3\xa9t\xc3\xa9</description><source>Quenby.Test</source></q:error>")},
        {"another interface's", true, kOther, L"Disk full", ""},
        {"no ISupportErrorInfo", false, kServed, L"Disk full", ""},
        {"empty description", true, kServed, L"", ""},
        {"no error information", true, kServed, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Failing object(c.supports);
        // Clears what an earlier row may have left, so that the row with a null description really
        // starts without error information.
        SetErrorInfo(0, nullptr);
        if (c.description) SetThreadError(c.description, L"Quenby.Test");
        EXPECT_EQ(c.element, TakeErrorElement(&object, c.iid));
        ComPtr<IErrorInfo> left;
        // S_FALSE means that the thread holds no error object. It is expected on every row, also
        // where the element is empty: information that is not sent is still taken off.
        EXPECT_EQ(S_FALSE, GetErrorInfo(0, left.Put()));
    }
}

}  // namespace
