#include "encoder_test_support.h"

#include "com_owners.h"
#include "encoded_method.h"
#include "errors.h"
#include "memory_stream.h"
#include "wine_test.h"

#include <cstdio>

namespace quenby::test::enc {

// The length is passed explicitly because the data contains zero bytes, which would end a plain C
// string early.
std::string IFooAddBytes() {
    static const unsigned char bytes[] = {
        0x57, 0x79, 0x6E, 0x64, 0x54, 0x6F, 0x73, 0x65, 0x01, 0x00, 0x1C, 0x00, 0x00, 0x00,
        0x01, 'I',  'F',  'o',  'o',  0x00, 0x02, 0x00, 0x03, 0x38, 'A',  'd',  'd',  0x00,
        0x04, 0x14, 'a',  0x00, 0x04, 0x30, 'b',  0x00, 0x08, 0x42, 0x14, 'c',  0x00, 0xFF};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

GUID Guid(const wchar_t* text) {
    GUID g;
    Check(IIDFromString(text, &g));
    return g;
}

ComPtr<ITypeLib> LoadFixture(const wchar_t* file) {
    ComPtr<ITypeLib> tl;
    Check(LoadTypeLibEx(BinPath(file).c_str(), REGKIND_NONE, tl.Put()));
    return tl;
}

ComPtr<IStream> NewStream() { return NewMemoryStream(); }

// Moving by zero from the current position reports the position without changing it.
ULONGLONG StreamPosition(IStream* stream) {
    LARGE_INTEGER zero = {};
    ULARGE_INTEGER pos;
    Check(stream->Seek(zero, STREAM_SEEK_CUR, &pos));
    return pos.QuadPart;
}

std::string StreamBytes(IStream* stream) {
    const std::vector<std::uint8_t> bytes = MemoryStreamBytes(stream);
    return std::string(bytes.begin(), bytes.end());
}

// Each byte becomes two digits and a space, which with the terminator fills b exactly. The
// unsigned loop variable keeps 0xFF from being widened to FFFFFFFF.
std::string Hex(const std::string& bytes) {
    std::string out;
    char b[4];
    for (unsigned char c : bytes) {
        snprintf(b, sizeof(b), "%02X ", c);
        out += b;
    }
    return out;
}

namespace {

// Keeps a reference to the bytes, so the string must outlive the reader.
class Reader {
  public:
    explicit Reader(const std::string& b) : b_(b) {}
    bool AtEnd() const { return pos_ >= b_.size(); }
    size_t Pos() const { return pos_; }
    bool Byte(std::uint8_t& out) {
        if (AtEnd()) return false;
        out = static_cast<std::uint8_t>(b_[pos_++]);
        return true;
    }
    // Has no bounds check; call it only after AtEnd has returned false.
    std::uint8_t Peek() const { return static_cast<std::uint8_t>(b_[pos_]); }
    bool Text(std::string& out) {
        size_t end = b_.find('\0', pos_);
        if (end == std::string::npos) return false;
        out = b_.substr(pos_, end - pos_);
        pos_ = end + 1;
        return true;
    }
    // Appends codes up to and including the first that is not a pointer: 42 42 14 is one type of
    // three bytes. Out should start empty.
    bool Type(std::string& out) {
        std::uint8_t c;
        do {
            if (!Byte(c)) return false;
            if (encoded::VarTypeOf(c) == VT_EMPTY) return false;
            out += static_cast<char>(c);
        } while (c == encoded::kTypePtr);
        return true;
    }

  private:
    const std::string& b_;
    size_t pos_ = 0;
};

}  // namespace

Description Parse(const std::string& bytes) {
    Description d;
    // 8 bytes of magic, 2 of revision, 4 of offset and 1 tag; the fixed indexes below rely on
    // this.
    if (bytes.size() < 15) {
        d.error = "shorter than the header";
        return d;
    }
    if (bytes.compare(0, 8, "WyndTose") != 0 || bytes[8] != 0x01 || bytes[9] != 0x00) {
        d.error = "bad magic or revision";
        return d;
    }
    // Low byte comes first, so the loop starts at the highest: 1C 00 00 00 gives 28.
    for (int i = 3; i >= 0; --i)
        d.parameterListOffset =
            (d.parameterListOffset << 8) | static_cast<std::uint8_t>(bytes[10 + i]);
    Reader r(bytes);
    std::uint8_t b = 0;
    // Leaves the fifteenth byte, the interface tag, in b.
    for (int i = 0; i < 15; ++i) r.Byte(b);
    if (b != encoded::kInterfaceTag || !r.Text(d.interfaceName)) {
        d.error = "bad interface record";
        return d;
    }
    if (r.AtEnd()) {
        if (d.parameterListOffset != 0) d.error = "offset without a method record";
        return d;
    }
    d.hasMethod = true;
    std::uint8_t number = 0, count = 0;
    if (!r.Byte(b) || b != encoded::kMethodTag || !r.Byte(number) || !r.Byte(count) ||
        !r.Type(d.returnType) || !r.Text(d.methodName)) {
        d.error = "bad method record";
        return d;
    }
    d.methodNumber = number;
    d.parameterCount = count;
    // Must equal the position just after the method name.
    if (d.parameterListOffset != r.Pos()) {
        d.error = "ParameterListOffset does not point at the parameters";
        return d;
    }
    for (int i = 0; i < count; ++i) {
        Parameter p;
        if (r.AtEnd()) {
            d.error = "parameters cut short";
            return d;
        }
        // The direction is optional; without one, this byte already starts the type.
        if (encoded::IsDirectionCode(r.Peek())) {
            r.Byte(b);
            p.direction = b;
        }
        if (!r.Type(p.type) || !r.Text(p.name)) {
            d.error = "bad parameter entry";
            return d;
        }
        d.parameters.push_back(p);
    }
    if (!r.Byte(b) || b != encoded::kEndTag || !r.AtEnd()) d.error = "no end tag last";
    return d;
}

}  // namespace quenby::test::enc
