#include "method_description.h"

#include "encoded_method.h"

#include <cstring>

namespace quenby::extension {
namespace {

using namespace quenby::encoded;

class Cursor {
  public:
    Cursor(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
    bool Byte(std::uint8_t& out) {
        if (pos_ >= size_) return false;
        out = bytes_[pos_++];
        return true;
    }
    bool Peek(std::uint8_t& out) const {
        if (pos_ >= size_) return false;
        out = bytes_[pos_];
        return true;
    }
    bool Skip(std::size_t n) {
        if (size_ - pos_ < n) return false;
        pos_ += n;
        return true;
    }
    bool Uint32(std::uint32_t& out) {
        if (size_ - pos_ < 4) return false;
        out = static_cast<std::uint32_t>(bytes_[pos_]) |
              static_cast<std::uint32_t>(bytes_[pos_ + 1]) << 8 |
              static_cast<std::uint32_t>(bytes_[pos_ + 2]) << 16 |
              static_cast<std::uint32_t>(bytes_[pos_ + 3]) << 24;
        pos_ += 4;
        return true;
    }
    // A NUL-terminated text; false when the bytes end before its NUL.
    bool Text(std::string& out) {
        const void* nul = std::memchr(bytes_ + pos_, 0, size_ - pos_);
        if (!nul) return false;
        std::size_t end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - bytes_);
        out.assign(reinterpret_cast<const char*>(bytes_ + pos_), end - pos_);
        pos_ = end + 1;
        return true;
    }
    bool AtEnd() const { return pos_ == size_; }
    std::size_t Position() const { return pos_; }

  private:
    const std::uint8_t* bytes_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

}  // namespace

bool ParseMethodDescription(const std::uint8_t* bytes, std::size_t size, MethodDescription& out) {
    out = MethodDescription();
    if (!bytes || size < kMagicSize || std::memcmp(bytes, kMagic, kMagicSize) != 0) return false;
    Cursor c(bytes, size);
    std::uint8_t b = 0;
    std::uint32_t parameterListOffset = 0;
    std::string interfaceName;
    if (!c.Skip(kMagicSize) || !c.Byte(b) || b != kRevisionFirst || !c.Byte(b) ||
        b != kRevisionSecond)
        return false;
    if (!c.Uint32(parameterListOffset)) return false;
    if (!c.Byte(b) || b != kInterfaceTag || !c.Text(interfaceName)) return false;
    std::uint8_t methodNumber = 0, count = 0;
    if (!c.Byte(b) || b != kMethodTag || !c.Byte(methodNumber) || !c.Byte(count)) return false;
    // The result of the call is read from EAX: a pointer, float or double result is not.
    if (!c.Byte(out.returnType) || out.returnType == kTypePtr || out.returnType == kTypeR4 ||
        out.returnType == kTypeR8)
        return false;
    if (!c.Text(out.methodName)) return false;
    if (c.Position() != parameterListOffset) return false;

    out.parameters.reserve(count);
    for (;;) {
        if (!c.Byte(b)) return false;
        if (b == kEndTag) break;
        if (out.parameters.size() == count) return false;
        ArgumentRecord r;
        // An entry without a DirectionCode starts with its TypeCode; such a parameter is
        // passed in, as a caller of the declared method would.
        if (b == kDirectionIn || b == kDirectionOut || b == kDirectionInOut) {
            r.direction = b == kDirectionIn    ? Direction::In
                          : b == kDirectionOut ? Direction::Out
                                               : Direction::InOut;
            if (!c.Byte(b)) return false;
        }
        if (b == kTypePtr) {
            r.byReference = true;
            if (!c.Byte(b)) return false;
        }
        // A second pointer level is not a kind of value the call can carry.
        r.kind = b == kTypePtr ? ArgumentKind::Unsupported : KindOfTypeCode(b);
        if (b == kTypePtr) {
            do {
                if (!c.Byte(b)) return false;
            } while (b == kTypePtr);
        }
        if (!c.Text(r.name)) return false;
        r.ResetValue();
        out.parameters.push_back(std::move(r));
    }
    // Every declared parameter takes a stack slot; a count the entries do not match would
    // unbalance the call.
    return out.parameters.size() == count && c.AtEnd();
}

bool IsServableSignature(const MethodDescription& method) {
    for (const ArgumentRecord& r : method.parameters) {
        if (r.kind == ArgumentKind::Unsupported) return false;
        if (r.direction != Direction::In && !r.byReference) return false;
    }
    return true;
}

}  // namespace quenby::extension
