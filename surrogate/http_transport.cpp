#include "http_transport.h"

#include "diagnostics.h"
#include "exchange_workers.h"
#include "http_request.h"
#include "packet.h"
#include "xml_dom.h"

#include <new>
#include <sstream>

namespace quenby::surrogate {

// What the exchange thread works on. Shared by the call and the thread, so that a thread
// the call stopped waiting for still finds everything valid, and its late result lands here
// rather than in a finished call.
struct ExchangeBlock : ExchangeWork {
    LONG refs = 2;
    Handle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::wstring url;
    std::wstring requestLineTail;
    std::wstring hostUrl;
    std::wstring contentType;
    std::wstring soapAction;
    std::wstring requestText;
    std::wstring responseText;
    HRESULT result = S_OK;

    void Release() {
        if (InterlockedDecrement(&refs) == 0) delete this;
    }
    void Run() override;
};

namespace {

// Opens "Software\Quenby\SOAP\<sub>" for reading; the settings are only ever read here.
HRESULT OpenSetting(const wchar_t* sub, RegKey& key) {
    RegKey soap;
    LONG r = soap.Open(HKEY_LOCAL_MACHINE, kSoapKey, KEY_READ);
    if (r == ERROR_SUCCESS) r = key.Open(soap.Get(), sub, KEY_READ);
    return HResultFromWin32(r);
}

// The default value as a path of at most 260 bytes, or empty.
std::string DumpPath(const RegKey& key) {
    char buf[261] = {};
    LONG size = 260;
    if (RegQueryValueA(key.Get(), nullptr, buf, &size) != ERROR_SUCCESS) return std::string();
    return buf;
}

// A file that cannot be written is no failure of the call.
void WriteDump(const std::string& path, const std::string& bytes) {
    if (path.empty()) return;
    Handle f(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) return;
    DWORD written = 0;
    WriteFile(f.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

HRESULT Exchange(ExchangeBlock& b) {
    try {
        xml::HttpRequest request;
        Check(request.Open(L"POST", b.url, false));
        Check(request.SetRequestHeader(L"POST", b.requestLineTail));
        Check(request.SetRequestHeader(L"HOST", b.hostUrl));
        Check(request.SetRequestHeader(L"Content-Type", b.contentType + L"; charset=utf-8"));
        Check(request.SetRequestHeader(L"SOAPAction", b.soapAction));
        // The values' blanks must reach the serialization that is sent.
        ComPtr<IXMLDOMDocument> doc =
            xml::NewDocument(xml::DocumentKind::FreeThreaded, xml::WhiteSpace::Keep);
        if (!xml::LoadText(doc.Get(), b.requestText)) throw HResultError(E_UNEXPECTED);
        Check(request.Send(doc.Get()));
        if (request.Status() != 200)
            throw HResultError(static_cast<HRESULT>(0x80040000u | request.Status()));
        b.responseText = request.ResponseText();
        RegKey key;
        Check(OpenSetting(kResponseFileKey, key));
        WriteDump(DumpPath(key), WideToAnsi(b.responseText, CP_UTF8));  // as the request's
        return S_OK;
    } catch (const HResultError& e) {
        DebugLineHr("COM error in HTTP send/receive thread, %#08x.\n", e.hr());
        return e.hr();
    } catch (...) {
        DebugLine("Unexpected application error in HTTP send/receive thread\n");
        return E_UNEXPECTED;
    }
}

}  // namespace

// On a worker thread in the multithreaded apartment; the result is its last write.
void ExchangeBlock::Run() {
    result = Exchange(*this);
    SetEvent(done.Get());
    Release();
}

HttpTransport::HttpTransport(const PacketParts& parts) : endpoint_(parts[0]) {
    packet_.reset(new (std::nothrow) HttpPacket(parts[0], parts[1], parts[2], parts[3]));
}

HttpTransport::~HttpTransport() = default;

HRESULT HttpTransport::CopyResponseText(BSTR* out) const {
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(responseText_.Get(), responseText_.Length());
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT HttpTransport::Transmit() {
    ExchangeBlock* block = nullptr;
    bool started = false;
    try {
        if (!packet_) throw HResultError(E_OUTOFMEMORY);
        std::ostringstream text;
        Check(packet_->Stream(text, true));
        const std::string envelope = text.str();

        RegKey requestKey;
        Check(OpenSetting(kRequestFileKey, requestKey));
        WriteDump(DumpPath(requestKey), envelope);
        requestText_ = Bstr(AnsiToWide(envelope, CP_UTF8));  // the serializer writes UTF-8

        block = new ExchangeBlock;
        block->url = AnsiToWide(packet_->GetHostUrl());
        block->requestLineTail = AnsiToWide(packet_->GetRequestLineTail());
        block->hostUrl = block->url;
        block->contentType = AnsiToWide(packet_->GetContentType());
        block->soapAction = AnsiToWide(packet_->GetSoapAction());
        block->requestText = requestText_.Str();
        started = block->done && StartExchange(block);
        if (!started) block->refs = 1;  // nothing ran: no response, which the decoding finds

        RegKey settings;
        Check(OpenSetting(kSettingsKey, settings));
        DWORD timeout = INFINITE;
        DWORD type = 0, size = sizeof(timeout);
        if (RegQueryValueExW(settings.Get(), kResponseTimeoutValue, nullptr, &type,
                             reinterpret_cast<BYTE*>(&timeout), &size) != ERROR_SUCCESS) {
            timeout = INFINITE;
            DebugLine(
                "NOTE: SOAP response timeout period not specified in Registry (using "
                "INFINITE).\n");
        }
        if (started && WaitForSingleObject(block->done.Get(), timeout) != WAIT_OBJECT_0)
            throw HResultError(CO_E_REMOTE_COMMUNICATION_FAILURE);
        Check(block->result);
        responseText_ = Bstr(block->responseText);
        block->Release();
        return S_OK;
    } catch (const HResultError& e) {
        if (block) block->Release();
        DebugLineHr("COM error while streaming HTTP packet, %#08x.\n", e.hr());
        return e.hr();
    } catch (...) {
        if (block) block->Release();
        DebugLine("Unexpected application error while streaming HTTP packet\n");
        return E_UNEXPECTED;
    }
}

}  // namespace quenby::surrogate
