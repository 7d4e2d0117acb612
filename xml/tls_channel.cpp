/*
 * Drives a Schannel client session purely through memory buffers: bytes received collect in
 * pending_, and bytes to send are appended to the caller's string. Begin gets the credentials and
 * makes the first Step, and Continue feeds further Steps until one returns S_OK and sets done_.
 * CheckServer, Seal and Unseal return E_UNEXPECTED before that point. The handshake itself does
 * not judge the certificate, so the caller runs CheckServer after it and acts on the answer before
 * sending anything private; Seal and Unseal look only at done_.
 */
#include "tls_channel.h"

#include "errors.h"
#include "text_conversion.h"

#include <schannel.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstring>

namespace quenby::xml {
namespace {

// A TLS handshake the server broke off, or records that do not decrypt.
constexpr HRESULT kBrokenSession = static_cast<HRESULT>(0x80090326);  // SEC_E_ILLEGAL_MESSAGE

// ALLOCATE_MEMORY makes Schannel allocate the output tokens, which is why Step starts with null
// output buffers and TakeTokens frees them. MANUAL_CRED_VALIDATION leaves the certificate to
// CheckServer.
constexpr ULONG kContextFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                                ISC_REQ_EXTENDED_ERROR | ISC_REQ_MANUAL_CRED_VALIDATION;

// Four parts dotted, or any colon: not a name to send or to match as one.
bool IsAddress(const std::string& host) {
    // A host of digits and dots only counts as an address, and so does an empty one, since the
    // search finds no other character. "srv7.local" has letters and no colon, so it is a name.
    return host.find(':') != std::string::npos ||
           host.find_first_not_of("0123456789.") == std::string::npos;
}

// Takes the tokens Schannel allocated: appended to `out`, then freed.
void TakeTokens(SecBuffer* buffers, ULONG count, std::string& out) {
    for (ULONG i = 0; i < count; ++i) {
        if (buffers[i].BufferType == SECBUFFER_TOKEN && buffers[i].pvBuffer) {
            out.append(static_cast<const char*>(buffers[i].pvBuffer), buffers[i].cbBuffer);
        }
        // Buffers of other types are freed too, though their bytes are not sent. The pointer is
        // then cleared so that it cannot be freed twice.
        if (buffers[i].pvBuffer) FreeContextBuffer(buffers[i].pvBuffer);
        buffers[i].pvBuffer = nullptr;
    }
}

// The words follow on from a mention of the certificate; CheckServer returns the error code itself
// beside them.
const char* CertificateWords(DWORD error) {
    switch (static_cast<HRESULT>(error)) {
        case CERT_E_UNTRUSTEDROOT:
        case CERT_E_CHAINING:
        case TRUST_E_CERT_SIGNATURE:
            return "it is not issued by a root this machine trusts";
        case CERT_E_CN_NO_MATCH:
            return "it names another host";
        case CERT_E_EXPIRED:
            return "it has expired or is not valid yet";
        case CERT_E_WRONG_USAGE:
            return "it is not for server authentication";
        case CRYPT_E_REVOKED:
            return "it was revoked";
        default:
            return "it failed the check";
    }
}

}  // namespace

TlsChannel::~TlsChannel() {
    // The flags tell which handles were really obtained. The context goes first, as it was made
    // from the credentials.
    if (haveCtx_) DeleteSecurityContext(&ctx_);
    if (haveCred_) FreeCredentialsHandle(&cred_);
}

// For one call per object: the handles filled from here on are released only by the destructor.
HRESULT TlsChannel::Begin(const std::string& host, std::string& out) {
    SCHANNEL_CRED cred{};
    cred.dwVersion = SCHANNEL_CRED_VERSION;
    cred.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
    // The certificate is checked here, against the name the caller asked for.
    cred.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    TimeStamp expiry;
    SECURITY_STATUS s =
        AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND,
                                  nullptr, &cred, nullptr, nullptr, &cred_, &expiry);
    if (s != SEC_E_OK) return static_cast<HRESULT>(s);
    haveCred_ = true;
    // Kept as a member because every Step passes it again; when it is empty, Step passes a null
    // name.
    target_ = IsAddress(host) ? std::wstring() : AnsiToWide(host, CP_UTF8);
    return Step(out);
}

// One call of the handshake over what is pending.
HRESULT TlsChannel::Step(std::string& out) {
    // The input is a view into pending_, so pending_ must not change until the call returns.
    // Schannel turns the second, empty buffer into SECBUFFER_EXTRA when bytes are left over.
    SecBuffer inBuffers[2] = {{static_cast<ULONG>(pending_.size()), SECBUFFER_TOKEN,
                               pending_.empty() ? nullptr : &pending_[0]},
                              {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc inDesc{SECBUFFER_VERSION, 2, inBuffers};
    SecBuffer outBuffers[1] = {{0, SECBUFFER_TOKEN, nullptr}};
    SecBufferDesc outDesc{SECBUFFER_VERSION, 1, outBuffers};
    ULONG attributes = 0;
    TimeStamp expiry;
    SECURITY_STATUS s = InitializeSecurityContextW(
        &cred_, haveCtx_ ? &ctx_ : nullptr, target_.empty() ? nullptr : &target_[0], kContextFlags,
        0, 0, haveCtx_ ? &inDesc : nullptr, 0, haveCtx_ ? nullptr : &ctx_, &outDesc, &attributes,
        &expiry);
    // The first call takes no input and creates ctx_; later calls pass ctx_ in and give no place
    // for a new one.
    if (!haveCtx_ && (s == SEC_E_OK || s == SEC_I_CONTINUE_NEEDED)) haveCtx_ = true;
    // pending_ stays whole here, so the next Continue adds to it and the same message is offered
    // again from its start.
    if (s == SEC_E_INCOMPLETE_MESSAGE) {
        TakeTokens(outBuffers, 1, out);
        return S_FALSE;
    }
    TakeTokens(outBuffers, 1, out);
    // A server that asks for a client certificate gets none: this client has none to give.
    if (s == SEC_I_INCOMPLETE_CREDENTIALS) return SEC_E_NO_CREDENTIALS;
    // Other success codes become a failure, or a caller testing with FAILED would take them for
    // progress.
    if (s != SEC_E_OK && s != SEC_I_CONTINUE_NEEDED)
        return FAILED(s) ? static_cast<HRESULT>(s) : kBrokenSession;
    // What the call did not use belongs to the next step (or, at the end, to the session).
    if (inBuffers[1].BufferType == SECBUFFER_EXTRA && inBuffers[1].cbBuffer <= pending_.size())
        pending_.erase(0, pending_.size() - inBuffers[1].cbBuffer);
    else
        pending_.clear();
    if (s == SEC_I_CONTINUE_NEEDED) return S_FALSE;
    // Seal needs these sizes, so done_ is set only once they are known.
    s = QueryContextAttributesW(&ctx_, SECPKG_ATTR_STREAM_SIZES, &sizes_);
    if (s != SEC_E_OK) return static_cast<HRESULT>(s);
    done_ = true;
    return S_OK;
}

HRESULT TlsChannel::Continue(const char* in, size_t n, std::string& out) {
    // Once the handshake is done, arriving bytes are records and belong to Unseal.
    if (!haveCtx_ || done_) return E_UNEXPECTED;
    pending_.append(in, n);
    return Step(out);
}

HRESULT TlsChannel::CheckServer(const std::string& host, std::string& why) const {
    why.clear();
    if (!done_) return E_UNEXPECTED;
    PCCERT_CONTEXT cert = nullptr;
    SECURITY_STATUS s = QueryContextAttributesW(const_cast<CtxtHandle*>(&ctx_),
                                                SECPKG_ATTR_REMOTE_CERT_CONTEXT, &cert);
    if (s != SEC_E_OK || !cert) {
        why = "the server sent no certificate";
        return s != SEC_E_OK ? static_cast<HRESULT>(s) : SEC_E_CERT_UNKNOWN;
    }
    LPSTR usage[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof(para);
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = usage;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    HRESULT hr = S_OK;
    // The certificate's own store holds the other certificates the server sent, from which missing
    // links of the chain can be found.
    if (!CertGetCertificateChain(HCCE_LOCAL_MACHINE, cert, nullptr, cert->hCertStore, &para, 0,
                                 nullptr, &chain)) {
        hr = HResultFromWin32(GetLastError());
        why = "its chain could not be built";
    } else {
        // Converted from host again, as target_ is empty for an address and would leave nothing to
        // match.
        std::wstring name = AnsiToWide(host, CP_UTF8);
        SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
        ssl.cbSize = sizeof(ssl);
        ssl.dwAuthType = AUTHTYPE_SERVER;
        ssl.pwszServerName = &name[0];
        CERT_CHAIN_POLICY_PARA policy{};
        policy.cbSize = sizeof(policy);
        policy.pvExtraPolicyPara = &ssl;
        CERT_CHAIN_POLICY_STATUS status{};
        status.cbSize = sizeof(status);
        // The return value says only whether the check ran; the verdict on the certificate is in
        // status.dwError.
        if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status)) {
            hr = HResultFromWin32(GetLastError());
            why = "the check could not be made";
        } else if (status.dwError != 0) {
            hr = static_cast<HRESULT>(status.dwError);
            why = CertificateWords(status.dwError);
        }
        CertFreeCertificateChain(chain);
    }
    CertFreeCertificateContext(cert);
    return hr;
}

HRESULT TlsChannel::Seal(const std::string& plain, std::string& out) {
    if (!done_) return E_UNEXPECTED;
    const size_t most = sizes_.cbMaximumMessage;
    std::string record;
    // With a maximum of 16,384, a text of 40,000 bytes becomes records of 16,384, 16,384 and 7,232
    // bytes. An empty text yields no record.
    for (size_t at = 0; at < plain.size(); at += most) {
        const size_t n = std::min(most, plain.size() - at);
        record.assign(sizes_.cbHeader + n + sizes_.cbTrailer, '\0');
        std::memcpy(&record[sizes_.cbHeader], plain.data() + at, n);
        // Header, data and trailer lie side by side in one string and are encrypted in place.
        SecBuffer b[4] = {
            {sizes_.cbHeader, SECBUFFER_STREAM_HEADER, &record[0]},
            {static_cast<ULONG>(n), SECBUFFER_DATA, &record[sizes_.cbHeader]},
            {sizes_.cbTrailer, SECBUFFER_STREAM_TRAILER, &record[sizes_.cbHeader + n]},
            {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc desc{SECBUFFER_VERSION, 4, b};
        SECURITY_STATUS s = EncryptMessage(&ctx_, 0, &desc, 0);
        if (s != SEC_E_OK) return static_cast<HRESULT>(s);
        // The lengths are read after encryption, as the trailer can come out shorter than the room
        // kept for it.
        out.append(record.data(), b[0].cbBuffer + b[1].cbBuffer + b[2].cbBuffer);
    }
    return S_OK;
}

HRESULT TlsChannel::Unseal(const char* in, size_t n, std::string& plain, bool& closed) {
    closed = false;
    if (!done_) return E_UNEXPECTED;
    pending_.append(in, n);
    while (!pending_.empty()) {
        // Decryption works in place, so the plain bytes lie inside pending_ and must be copied out
        // before the erase below.
        SecBuffer b[4] = {{static_cast<ULONG>(pending_.size()), SECBUFFER_DATA, &pending_[0]},
                          {0, SECBUFFER_EMPTY, nullptr},
                          {0, SECBUFFER_EMPTY, nullptr},
                          {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc desc{SECBUFFER_VERSION, 4, b};
        SECURITY_STATUS s = DecryptMessage(&ctx_, &desc, 0, nullptr);
        // The partial record stays in pending_; plain keeps what earlier records of this call
        // gave.
        if (s == SEC_E_INCOMPLETE_MESSAGE) return S_OK;
        if (s == SEC_I_CONTEXT_EXPIRED) {
            closed = true;
            pending_.clear();
            return S_OK;
        }
        // A server that asks for a new handshake mid-exchange is not followed.
        if (s != SEC_E_OK) return FAILED(s) ? static_cast<HRESULT>(s) : kBrokenSession;
        size_t extra = 0;
        for (const SecBuffer& part : b) {
            if (part.BufferType == SECBUFFER_DATA && part.pvBuffer)
                plain.append(static_cast<const char*>(part.pvBuffer), part.cbBuffer);
            if (part.BufferType == SECBUFFER_EXTRA) extra = part.cbBuffer;
        }
        if (extra > pending_.size()) return kBrokenSession;
        // The unused bytes are the last ones: of 1,000 pending with 300 extra, the first 700 go
        // and the loop decrypts the rest.
        pending_.erase(0, pending_.size() - extra);
    }
    return S_OK;
}

}  // namespace quenby::xml
