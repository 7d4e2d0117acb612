// Reading the request: the whole body, its character set, the SOAPAction split, and the
// reply header sent ahead of the text.
#include "charset.h"
#include "text_conversion.h"
#include "reply_writer.h"
#include "request_intake.h"

#include <gtest/gtest.h>

#include <string>

using namespace quenby::extension;

namespace {

// A control block whose client delivers the rest of the body in small pieces.
struct FakeConnection {
    std::string rest;
    // Caps what one ReadClient call delivers. With 3, the ten bytes left in the first test need at
    // least four calls, so a reader that calls once fails.
    std::size_t piece = 3;
    std::string status, header, written;
    bool headerBeforeText = false;
};
// The callbacks are plain functions and the control block carries no connection id, so they find
// the connection here. Each test must set it before the block is used.
FakeConnection* g_conn = nullptr;

BOOL WINAPI ReadClient(HCONN, LPVOID buffer, LPDWORD size) {
    // Delivers the least of what the caller has room for, the piece size and what is left. Once
    // nothing is left it still succeeds, with a size of 0, which marks the end of the body.
    std::size_t n = std::min<std::size_t>({*size, g_conn->piece, g_conn->rest.size()});
    memcpy(buffer, g_conn->rest.data(), n);
    g_conn->rest.erase(0, n);
    *size = static_cast<DWORD>(n);
    return TRUE;
}

BOOL WINAPI ServerSupport(HCONN, DWORD request, LPVOID buffer, LPDWORD, LPDWORD) {
    // Only the call that sends status and header is known. A reply sent by another request would
    // fail here.
    if (request != HSE_REQ_SEND_RESPONSE_HEADER_EX) return FALSE;
    auto* info = static_cast<HSE_SEND_HEADER_EX_INFO*>(buffer);
    g_conn->status.assign(info->pszStatus, info->cchStatus);
    g_conn->header.assign(info->pszHeader, info->cchHeader);
    return TRUE;
}

BOOL WINAPI WriteClient(HCONN, LPVOID buffer, LPDWORD size, DWORD) {
    // The status is filled in only by ServerSupport, so if it is set at this moment the header was
    // sent before the text.
    g_conn->headerBeforeText = !g_conn->status.empty();
    g_conn->written.append(static_cast<const char*>(buffer), *size);
    return TRUE;
}

BOOL WINAPI FailingReadClient(HCONN, LPVOID, LPDWORD) { return FALSE; }

// The block points into `first` without copying it, so the string must outlive the block and stay
// unchanged. `total` is the announced length and may be more or less than what is really there.
EXTENSION_CONTROL_BLOCK Block(std::string& first, DWORD total) {
    EXTENSION_CONTROL_BLOCK ecb = {};
    ecb.cbSize = sizeof(ecb);
    ecb.cbTotalBytes = total;
    ecb.cbAvailable = static_cast<DWORD>(first.size());
    ecb.lpbData = reinterpret_cast<LPBYTE>(first.data());
    ecb.ReadClient = ReadClient;
    ecb.ServerSupportFunction = ServerSupport;
    ecb.WriteClient = WriteClient;
    return ecb;
}

}  // namespace

TEST(RequestIntake, ReadsTheBodyBeyondWhatTheServerDelivered) {
    FakeConnection conn;
    g_conn = &conn;
    std::string first = "<a>0123";
    conn.rest = "456789</a>";
    // 7 bytes delivered at once and 10 still to be read make the announced 17.
    EXTENSION_CONTROL_BLOCK ecb = Block(first, 17);
    std::string body;
    ASSERT_TRUE(ReadRequestBody(&ecb, body));
    EXPECT_EQ("<a>0123456789</a>", body);
}

TEST(RequestIntake, ABodyCutShortIsNotRead) {
    FakeConnection conn;
    g_conn = &conn;
    std::string first = "<a>";
    conn.rest = "xy";
    // 100 bytes are announced but only 3 + 2 arrive before ReadClient gives 0. With a known length
    // that is an error, not the end of the body.
    EXTENSION_CONTROL_BLOCK ecb = Block(first, 100);
    std::string body;
    EXPECT_FALSE(ReadRequestBody(&ecb, body));
}

// A server that does not know the length (a chunked body) says all ones; the body ends where
// ReadClient gives nothing more, and a ReadClient that fails is no end.
TEST(RequestIntake, ABodyOfUnknownLengthIsReadToItsEnd) {
    FakeConnection conn;
    g_conn = &conn;
    std::string first = "<a>01";
    conn.rest = std::string(40000, 'x') + "</a>";
    EXTENSION_CONTROL_BLOCK ecb = Block(first, 0xFFFFFFFFu);
    // Takes effect although the block is already built, because ReadClient looks the piece size up
    // on each call. The 40004 remaining bytes take at least nine calls.
    conn.piece = 5000;
    std::string body;
    ASSERT_TRUE(ReadRequestBody(&ecb, body));
    EXPECT_EQ("<a>01" + std::string(40000, 'x') + "</a>", body);

    ecb.ReadClient = FailingReadClient;
    EXPECT_FALSE(ReadRequestBody(&ecb, body));
}

TEST(RequestIntake, DeliveredBytesBeyondTheTotalAreIgnored) {
    FakeConnection conn;
    g_conn = &conn;
    std::string first = "<a/>garbage";
    // Of the 11 delivered bytes only the announced 4 belong to the body.
    EXTENSION_CONTROL_BLOCK ecb = Block(first, 4);
    std::string body;
    ASSERT_TRUE(ReadRequestBody(&ecb, body));
    EXPECT_EQ("<a/>", body);
}

TEST(RequestIntake, CharsetOfTheContentType) {
    // A missing charset means UTF-8, and 0 means a charset that cannot be used, whether the name
    // is unknown or has a familiar form with a number no code page has. The parameter name must
    // match whole, so "xcharset" is passed over. Plain "utf-16" is taken as little-endian, 1200.
    struct Case {
        const char* contentType;
        UINT codePage;
    } cases[] = {{nullptr, CP_UTF8},
                 {"text/xml", CP_UTF8},
                 {"text/xml; charset=utf-8", CP_UTF8},
                 {"text/xml; charset=\"UTF-8\"", CP_UTF8},
                 {"text/xml;charset=ISO-8859-1", 28591},
                 {"text/xml; charset=windows-1252", 1252},
                 {"text/xml; charset=cp1252", 1252},
                 {"text/xml; charset=iso-8859-5; x=y", 28595},
                 {"text/xml; charset=utf-16", 1200},
                 {"text/xml; charset=UTF-16BE", 1201},
                 {"text/xml; xcharset=latin1", CP_UTF8},
                 {"text/xml; charset=klingon", 0},
                 {"text/xml; charset=windows-99999", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.codePage, quenby::CodePageOfContentType(c.contentType))
            << (c.contentType ? c.contentType : "(none)");
}

TEST(RequestIntake, DecodesTheBodyInItsCharset) {
    // A leading byte order mark is dropped and the text ends at the first NUL. Strings with NUL
    // bytes are built with an explicit length, since a plain literal would stop at the first one.
    // The byte 0x80 becomes the euro sign in 1252.
    struct Case {
        std::string bytes;
        UINT codePage;
        std::wstring text;
    } cases[] = {{"<s>\xc3\xa9</s>", CP_UTF8, L"<s>\u00e9</s>"},
                 {"\xef\xbb\xbf<s/>", CP_UTF8, L"<s/>"},
                 {"<s>\xe9</s>", 28591, L"<s>\u00e9</s>"},
                 {"<s>\x80</s>", 1252, L"<s>\u20ac</s>"},
                 {std::string("<a/>\0<b/>", 9), CP_UTF8, L"<a/>"},
                 {std::string("<\0a\0/\0>\0", 8), 1200, L"<a/>"},
                 {std::string("\0<\0a\0/\0>", 8), 1201, L"<a/>"},
                 {"", CP_UTF8, L""}};
    for (const Case& c : cases) {
        std::wstring text;
        ASSERT_TRUE(DecodeBody(c.bytes, c.codePage, text)) << c.bytes;
        EXPECT_EQ(c.text, text) << c.bytes;
    }
    std::wstring text;
    // 0 is what CodePageOfContentType gives for an unknown charset. Windows itself takes 0 as the
    // default ANSI code page, so it has to be refused before any conversion.
    EXPECT_FALSE(DecodeBody("<a/>", 0, text)) << "an unknown charset";
    // Three bytes are one and a half UTF-16 units; the body is refused rather than cut.
    EXPECT_FALSE(DecodeBody(std::string("<\0a", 3), 1200, text)) << "half a UTF-16 unit";
}

// The bytes a UTF-8 body is loaded from stand for the text DecodeBody makes of it.
TEST(RequestIntake, TheUtf8BodyBytesAreTheTextItDecodesTo) {
    // The rows are the places where the two ways could part: two byte order marks in a row, a NUL
    // inside the text or right after the mark, bytes that are not valid UTF-8, and a mark cut
    // short.
    const std::string cases[] = {"<s>\xc3\xa9</s>",
                                 "\xef\xbb\xbf<s/>",
                                 "\xef\xbb\xbf\xef\xbb\xbf<s/>",
                                 std::string("<a/>\0<b/>", 9),
                                 std::string("\xef\xbb\xbf\0<b/>", 8),
                                 "<s>\xff\xc3</s>",
                                 "\xef\xbb",
                                 ""};
    for (const std::string& bytes : cases) {
        std::wstring text;
        ASSERT_TRUE(DecodeBody(bytes, CP_UTF8, text)) << bytes;
        const std::string_view view = Utf8BodyText(bytes);
        // Only agreement is checked here: converting the view must give the same text as
        // DecodeBody. The expected texts themselves are fixed in the test before this one.
        EXPECT_EQ(text, quenby::AnsiToWide(std::string(view), CP_UTF8)) << bytes;
    }
}

TEST(RequestIntake, SplitsTheSoapActionAtItsFirstHash) {
    // Quotes come off only as a pair; a single one stays in its part. Everything after the first
    // hash is the method, so "Add#More" stays whole. Empty parts are accepted as long as there is
    // a hash, which means the caller must check the parts itself.
    struct Case {
        const char* value;
        bool ok;
        const wchar_t* iid;
        const wchar_t* method;
    } cases[] = {{"{A}#Add", true, L"{A}", L"Add"},
                 {"\"{A}#Add\"", true, L"{A}", L"Add"},
                 {"\"{A}#Add", true, L"\"{A}", L"Add"},
                 {"{A}#Add\"", true, L"{A}", L"Add\""},
                 {"\"\"", false, L"", L""},
                 {"\"#\"", true, L"", L""},
                 {"{A}#Add#More", true, L"{A}", L"Add#More"},
                 {"#", true, L"", L""},
                 {"{A}Add", false, L"", L""}};
    for (const Case& c : cases) {
        std::wstring iid, method;
        ASSERT_EQ(c.ok, SplitSoapAction(c.value, iid, method)) << c.value;
        // On a refused value the two outputs are not compared, so the test promises nothing about
        // them.
        if (!c.ok) continue;
        EXPECT_EQ(c.iid, iid);
        EXPECT_EQ(c.method, method);
    }
}

TEST(RequestIntake, FindsAQueryParameterByName) {
    // Names match without regard to case and after percent decoding, so "cl%61ss" is "class", and
    // the first of two equal names wins. A plus sign becomes a blank, the decoded bytes are read
    // as UTF-8, and a malformed escape such as "%zz" stays as written. A parameter without a value
    // gives an empty string, while an absent one gives nullopt.
    struct Case {
        const char* query;
        const char* name;
        std::optional<std::wstring> value;
    } cases[] = {{"wsdl&class={A}", "wsdl", L""},
                 {"wsdl&class={A}", "class", L"{A}"},
                 {"WSDL", "wsdl", L""},
                 {"class=%7Bb%7d&class=c", "class", L"{b}"},
                 {"cl%61ss=x+y%20z", "class", L"x y z"},
                 {"class=caf%C3%A9", "class", L"caf\u00e9"},
                 {"class=%zz%4", "class", L"%zz%4"},
                 {"classes=1&wsdl=", "class", std::nullopt},
                 {"", "wsdl", std::nullopt},
                 {"a=1&&wsdl", "wsdl", L""}};
    for (const Case& c : cases) EXPECT_EQ(c.value, QueryParameter(c.query, c.name)) << c.query;
}

TEST(RequestIntake, TheReplyHeaderGoesAheadOfTheText) {
    FakeConnection conn;
    g_conn = &conn;
    std::string none;
    EXTENSION_CONTROL_BLOCK ecb = Block(none, 0);
    ASSERT_TRUE(SendReply(&ecb, "500 Internal Server Error", "<x>\xc3\xa9</x>"));
    EXPECT_EQ("500 Internal Server Error", conn.status);
    // The length counts bytes, not characters: 3 for the opening tag, 2 for the accented letter
    // and 4 for the closing tag make 9.
    EXPECT_EQ("Content-Type: text/xml; charset=utf-8\r\nContent-Length: 9\r\n\r\n", conn.header);
    EXPECT_EQ("<x>\xc3\xa9</x>", conn.written);
    EXPECT_TRUE(conn.headerBeforeText);
}
