// The pieces both forms of the second revision are written with: the bytes in memory, the
// type codes of a parameter or result, a parameter's OptionCode.
#pragma once

#include "com_owners.h"
#include "text_conversion.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quenby::encoder {

// A type the bridge does not carry, wherever it stands.
struct NotCarried {};

inline bool SameNameIgnoringCase(const std::wstring& a, const wchar_t* b) {
    return CompareStringOrdinal(a.c_str(), -1, b ? b : L"", -1, TRUE) == CSTR_EQUAL;
}

// Collects the description in memory; it reaches the stream only when whole.
class Bytes {
  public:
    void Byte(std::uint8_t b) { bytes_.push_back(b); }
    void Uint32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) Byte(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void Raw(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        bytes_.insert(bytes_.end(), b, b + n);
    }
    void Name(const wchar_t* name) {
        const std::string ansi = WideToAnsi(name ? name : L"");
        Raw(ansi.data(), ansi.size());
        Byte(0);
    }
    std::size_t Size() const { return bytes_.size(); }
    void Patch32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    const std::vector<std::uint8_t>& Get() const { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

// Whether a result of the kind comes back in EAX.
bool FitsEax(std::uint8_t code);

// Writes the type's codes; returns the code it ends in (after pointers and aliases).
// `bytes` counts its stack bytes when the type is a parameter's own. NotCarried for a type
// the bridge does not carry.
std::uint8_t WriteType(Bytes& w, ITypeInfo* context, const TYPEDESC& t, long* bytes, int depth = 0);

// The OptionCode of a parameter, and its default's bytes.
void WriteOption(Bytes& w, const PARAMDESC& p);

// The operation name of a function.
std::wstring OperationOf(ITypeInfo* info, const FUNCDESC& f);

// The magic, the revision, a ParameterListOffset to patch (its position is returned), the
// interface record, and the method record up to its result type: tag, number and count.
std::size_t WriteHead(Bytes& w, std::uint8_t revisionSecond, ITypeInfo* interfaceInfo,
                      std::uint8_t number, std::uint8_t count);

// A function's name, then its parameters' names, as many as the type library holds.
std::vector<Bstr> MemberNames(ITypeInfo* info, MEMBERID member);

}  // namespace quenby::encoder
