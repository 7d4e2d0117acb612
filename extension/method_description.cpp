#include "method_description.h"

#include <cstring>

namespace quenby::portico {
namespace {

constexpr std::uint8_t kInterfaceTag = 0x01;
constexpr std::uint8_t kMethodTag = 0x02;
constexpr std::uint8_t kEndTag = 0xFF;
constexpr std::uint8_t kDirIn = 0x04;
constexpr std::uint8_t kDirOut = 0x08;
constexpr std::uint8_t kDirInOut = 0x10;
constexpr std::uint8_t kPointer = 0x42;
constexpr std::uint8_t kFloat = 0x28;
constexpr std::uint8_t kDouble = 0x30;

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
    static const char kMagic[8] = {'W', 'y', 'n', 'd', 'T', 'o', 's', 'e'};
    out = MethodDescription();
    if (!bytes || size < 8 || std::memcmp(bytes, kMagic, 8) != 0) return false;
    Cursor c(bytes, size);
    std::uint8_t b = 0;
    std::uint32_t parameterListOffset = 0;
    std::string interfaceName;
    if (!c.Skip(8) || !c.Byte(b) || b != 0x01 || !c.Byte(b) || b != 0x00) return false;
    if (!c.Uint32(parameterListOffset)) return false;
    if (!c.Byte(b) || b != kInterfaceTag || !c.Text(interfaceName)) return false;
    std::uint8_t methodNumber = 0, count = 0;
    if (!c.Byte(b) || b != kMethodTag || !c.Byte(methodNumber) || !c.Byte(count)) return false;
    // The result of the call is read from EAX: a pointer, float or double result is not.
    if (!c.Byte(out.returnType) || out.returnType == kPointer || out.returnType == kFloat ||
        out.returnType == kDouble)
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
        if (b == kDirIn || b == kDirOut || b == kDirInOut) {
            r.direction = b == kDirIn    ? Direction::In
                          : b == kDirOut ? Direction::Out
                                         : Direction::InOut;
            if (!c.Byte(b)) return false;
        }
        if (b == kPointer) {
            r.byReference = true;
            if (!c.Byte(b)) return false;
        }
        // A second pointer level is not a kind of value the call can carry.
        r.kind = b == kPointer ? ArgumentKind::Unsupported : KindOfTypeCode(b);
        if (b == kPointer) {
            do {
                if (!c.Byte(b)) return false;
            } while (b == kPointer);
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

}  // namespace quenby::portico
