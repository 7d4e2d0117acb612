// Reads an EncodedMethod front to back. Every read is checked against the bytes given and
// answers false when they end first, so a short or malformed description is never read past.
#pragma once

#include "encoded_method.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace quenby::encoded {

// What precedes the parameter entries: ParameterListOffset, the interface record and the
// method record.
struct MethodHead {
    std::uint32_t parameterListOffset = 0;
    std::string interfaceName;
    std::uint8_t methodNumber = 0;
    std::uint8_t parameterCount = 0;
    // One byte: a pointer return type, whose code is followed by its target's, is not read.
    std::uint8_t returnType = 0;
    std::string methodName;
    // The dispatch form's record (encoded_method.h).
    bool dispatch = false;
    std::int32_t memberId = 0;
    std::uint8_t invokeKind = 0;
    bool resultLast = false;
};

class Reader {
  public:
    Reader(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(bytes ? size : 0) {}

    std::size_t Position() const { return pos_; }
    bool AtEnd() const { return pos_ == size_; }
    bool Seek(std::size_t position) {
        if (position > size_) return false;
        pos_ = position;
        return true;
    }

    bool Byte(std::uint8_t& out) {
        if (!Peek(out)) return false;
        ++pos_;
        return true;
    }
    bool Peek(std::uint8_t& out) const {
        if (pos_ >= size_) return false;
        out = bytes_[pos_];
        return true;
    }
    // Unsigned 32-bit, little-endian.
    bool Uint32(std::uint32_t& out) {
        if (size_ - pos_ < 4) return false;
        out = static_cast<std::uint32_t>(bytes_[pos_]) |
              static_cast<std::uint32_t>(bytes_[pos_ + 1]) << 8 |
              static_cast<std::uint32_t>(bytes_[pos_ + 2]) << 16 |
              static_cast<std::uint32_t>(bytes_[pos_ + 3]) << 24;
        pos_ += 4;
        return true;
    }
    // A name up to its 0x00, which is passed over.
    bool Name(std::string& out) {
        const void* nul = std::memchr(bytes_ + pos_, 0, size_ - pos_);
        if (!nul) return false;
        const std::size_t end =
            static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - bytes_);
        out.assign(reinterpret_cast<const char*>(bytes_ + pos_), end - pos_);
        pos_ = end + 1;
        return true;
    }

    // Magic and revision (either), from the first byte.
    bool Header() {
        pos_ = kMagicOffset;
        if (size_ < kMagicSize || std::memcmp(bytes_, kMagic, kMagicSize) != 0) return false;
        pos_ = kRevisionOffset;
        std::uint8_t first = 0, second = 0;
        if (!Byte(first) || (first != kRevisionFirst && first != kRevision2First) || !Byte(second))
            return false;
        second_ = first == kRevision2First;
        dispatch_ = second_ && second == kDispatchRevisionSecond;
        return second == kRevisionSecond || dispatch_;
    }
    // After Header: whether the entries end in an OptionCode.
    bool SecondRevision() const { return second_; }
    // After Header: whether it is the dispatch form, with a dispatch record.
    bool DispatchForm() const { return dispatch_; }
    bool ParameterListOffset(std::uint32_t& out) {
        pos_ = kParameterListOffsetOffset;
        return Uint32(out);
    }
    bool InterfaceRecord(std::string& interfaceName) {
        pos_ = kInterfaceTagOffset;
        std::uint8_t tag = 0;
        return Byte(tag) && tag == kInterfaceTag && Name(interfaceName);
    }
    // Right after the interface record.
    bool MethodRecord(MethodHead& out) {
        std::uint8_t tag = 0;
        return Byte(tag) && tag == kMethodTag && Byte(out.methodNumber) &&
               Byte(out.parameterCount) && Byte(out.returnType) && Name(out.methodName);
    }
    // Right after the method record of the dispatch form.
    bool DispatchRecord(MethodHead& out) {
        std::uint8_t tag = 0, kind = 0, last = 0;
        std::uint32_t id = 0;
        if (!Byte(tag) || tag != kDispatchTag || !Uint32(id) || !Byte(kind) || !Byte(last) ||
            last > 1)
            return false;
        out.dispatch = true;
        std::memcpy(&out.memberId, &id, sizeof(id));
        out.invokeKind = kind;
        out.resultLast = last == 1;
        return true;
    }
    // Header to method name (and the dispatch record of that form); the reader then stands
    // at ParameterListOffset unless the description is malformed.
    bool Head(MethodHead& out) {
        return Header() && ParameterListOffset(out.parameterListOffset) &&
               InterfaceRecord(out.interfaceName) && MethodRecord(out) &&
               (!dispatch_ || DispatchRecord(out));
    }
    bool AtParameterList(const MethodHead& head) const { return pos_ == head.parameterListOffset; }
    // A parameter entry's DirectionCode when it has one; 0, with nothing read, when it starts
    // with its TypeCode.
    bool Direction(std::uint8_t& out) {
        out = 0;
        std::uint8_t b = 0;
        if (!Peek(b)) return false;
        if (IsDirectionCode(b)) {
            out = b;
            ++pos_;
        }
        return true;
    }
    // A TypeCode sequence: the pointer levels in front and the code they end in; for a
    // SAFEARRAY also its element's code, which is a value's.
    bool Type(unsigned& indirection, std::uint8_t& code, std::uint8_t* element = nullptr) {
        indirection = 0;
        for (;;) {
            if (!Byte(code)) return false;
            if (code == kTypeSafeArray) {
                std::uint8_t e = 0;
                if (!Byte(e) || e == kTypePtr || e == kTypeSafeArray) return false;
                if (element) *element = e;
                return true;
            }
            if (code != kTypePtr) return true;
            ++indirection;
        }
    }

    // What follows a second-revision entry's name: its OptionCode and, for a default value,
    // where its bytes start and how many they are.
    bool Option(std::uint8_t& code, std::size_t& valueAt, std::size_t& valueSize) {
        valueAt = pos_;
        valueSize = 0;
        if (!Byte(code)) return false;
        valueAt = pos_;
        if (code == kOptionRequired || code == kOptionOptional) return true;
        if (code == kOptionDefault)
            valueSize = 16;
        else if (code == kOptionDefaultString) {
            std::uint32_t units = 0;
            if (!Uint32(units) || units > (size_ - pos_) / 2) return false;
            valueAt = pos_;
            valueSize = std::size_t{units} * 2;
        } else
            return false;
        if (size_ - pos_ < valueSize) return false;
        pos_ += valueSize;
        return true;
    }
    // After an entry's name: passes over its OptionCode and default, when the revision has
    // them.
    bool EntryEnd() {
        if (!second_) return true;
        std::uint8_t code = 0;
        std::size_t at = 0, size = 0;
        return Option(code, at, size);
    }
    const std::uint8_t* At(std::size_t position) const { return bytes_ + position; }

  private:
    bool second_ = false;
    bool dispatch_ = false;
    const std::uint8_t* bytes_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// The default value an entry's OptionCode gives, from the bytes `Option` found: the VARIANT
// as written, or for a string a new BSTR the caller frees. False, with `out` VT_EMPTY, when
// the option gives none or the bytes hold a pointer, which no encoder writes.
inline bool ReadDefaultValue(const std::uint8_t* bytes, std::uint8_t option, std::size_t size,
                             VARIANT* out) {
    out->vt = VT_EMPTY;
    if (option == kOptionDefault) {
        VARIANT v;
        std::memcpy(&v, bytes, sizeof(v));
        const VARTYPE vt = v.vt;
        if ((vt & (VT_BYREF | VT_ARRAY)) || vt == VT_BSTR || vt == VT_DISPATCH ||
            vt == VT_UNKNOWN || vt == VT_VARIANT || vt == VT_RECORD)
            return false;
        *out = v;
        return true;
    }
    if (option != kOptionDefaultString) return false;
    std::wstring units(size / 2, L'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<wchar_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    out->bstrVal = SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
    if (!out->bstrVal) return false;
    out->vt = VT_BSTR;
    return true;
}

}  // namespace quenby::encoded
