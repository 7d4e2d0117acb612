#include "argument_record.h"

#include "encoded_method.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace quenby::portico {

ArgumentKind KindOfTypeCode(std::uint8_t typeCode) {
    switch (typeCode) {
        case encoded::kTypeI2:
            return ArgumentKind::Short;
        case encoded::kTypeInt:
            return ArgumentKind::Int;
        case encoded::kTypeI4:
            return ArgumentKind::Long;
        case encoded::kTypeR4:
            return ArgumentKind::Float;
        case encoded::kTypeBstr:
            return ArgumentKind::String;
        default:
            return ArgumentKind::Unsupported;
    }
}

std::int32_t TextToInteger(const std::wstring& text) {
    // strtol keeps atoi's rules (blanks, sign, digits up to the first other character) and
    // clamps instead of overflowing.
    std::string narrow = WideToAnsi(text);
    long v = std::strtol(narrow.c_str(), nullptr, 10);
    return static_cast<std::int32_t>(v);
}

std::int16_t TextToShort(const std::wstring& text) {
    auto low = static_cast<std::uint16_t>(static_cast<std::uint32_t>(TextToInteger(text)) & 0xFFFF);
    std::int16_t s;
    std::memcpy(&s, &low, sizeof(s));
    return s;
}

float TextToFloat(const std::wstring& text) {
    std::string narrow = WideToAnsi(text);
    return static_cast<float>(std::strtod(narrow.c_str(), nullptr));
}

void ArgumentRecord::ResetValue() {
    VARIANT* v = value.Put();
    switch (kind) {
        case ArgumentKind::Short:
            v->vt = VT_I2;
            v->iVal = 0;
            break;
        case ArgumentKind::Int:
        case ArgumentKind::Long:
            v->vt = VT_I4;
            v->lVal = 0;
            break;
        case ArgumentKind::Float:
            v->vt = VT_R4;
            v->fltVal = 0.0f;
            break;
        case ArgumentKind::String:
            v->vt = VT_BSTR;
            v->bstrVal = nullptr;
            break;
        case ArgumentKind::Unsupported:
            break;
    }
}

void ArgumentRecord::DecodeText(const std::wstring& text) {
    ResetValue();
    switch (kind) {
        case ArgumentKind::Short:
            value->iVal = TextToShort(text);
            break;
        case ArgumentKind::Int:
        case ArgumentKind::Long:
            value->lVal = TextToInteger(text);
            break;
        case ArgumentKind::Float:
            value->fltVal = TextToFloat(text);
            break;
        case ArgumentKind::String:
            // An empty BSTR rather than a null one: callees need not test for null.
            value->bstrVal = Bstr(text).Detach();
            break;
        case ArgumentKind::Unsupported:
            break;
    }
}

std::uint32_t ArgumentRecord::StackSlot() {
    VARIANT* v = value.Get();
    if (direction == Direction::In && !byReference) {
        std::uint32_t slot = 0;
        switch (kind) {
            case ArgumentKind::Short: {
                auto low = static_cast<std::uint16_t>(v->iVal);
                slot = low;
                break;
            }
            case ArgumentKind::Int:
            case ArgumentKind::Long:
                slot = static_cast<std::uint32_t>(v->lVal);
                break;
            case ArgumentKind::Float:
                std::memcpy(&slot, &v->fltVal, sizeof(slot));
                break;
            case ArgumentKind::String:
                slot = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(v->bstrVal));
                break;
            case ArgumentKind::Unsupported:
                break;
        }
        return slot;
    }
    void* address = nullptr;
    switch (kind) {
        case ArgumentKind::Short:
            address = &v->iVal;
            break;
        case ArgumentKind::Int:
        case ArgumentKind::Long:
            address = &v->lVal;
            break;
        case ArgumentKind::Float:
            address = &v->fltVal;
            break;
        case ArgumentKind::String:
            address = &v->bstrVal;
            break;
        case ArgumentKind::Unsupported:
            break;
    }
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address));
}

std::vector<std::uint32_t> BuildArgumentSlots(void* object, std::vector<ArgumentRecord>& records) {
    std::vector<std::uint32_t> slots;
    slots.reserve(records.size() + 1);
    slots.push_back(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(object)));
    for (ArgumentRecord& r : records) slots.push_back(r.StackSlot());
    return slots;
}

}  // namespace quenby::portico
