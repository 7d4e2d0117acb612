// One intercepted call's view of its parameters: the copy of the method description, the
// parameters read off the caller's stack, and the out-parameters waiting for the response.
#pragma once

#include <oaidl.h>
#include <objidl.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quenby::surrogate {

enum class Direction : uint32_t { None = 0, In = 1, Out = 2, InOut = 3 };

struct ParameterRecord {
    uint8_t typeCode = 0;     // at the end of the pointer chain; unknown codes become VT_VOID
    uint8_t elementCode = 0;  // a SAFEARRAY's element
    uint32_t indirection = 0;
    Direction direction = Direction::None;
    void* outPointer = nullptr;  // the pointer the caller passed, for a pointer parameter
    std::string name;
    union {
        int8_t i1;
        int16_t i2;
        int32_t i4;
        int64_t i8;
        float r4;
        double r8;
        BSTR bstr;
        DECIMAL decimal;
        VARIANT variant;  // the caller's, read whole and never owned
        SAFEARRAY* array;
        uint8_t bytes[16];
    } value{};
};

// At most 32 records, first in first out.
class ParameterQueue {
  public:
    static constexpr size_t kCapacity = 32;
    bool Append(std::unique_ptr<ParameterRecord> record);
    std::unique_ptr<ParameterRecord> TakeFirst();
    size_t Count() const { return records_.size(); }
    bool Empty() const { return records_.empty(); }

  private:
    std::vector<std::unique_ptr<ParameterRecord>> records_;
};

class CallFrame {
  public:
    CallFrame() = default;
    CallFrame(const CallFrame&) = delete;
    CallFrame& operator=(const CallFrame&) = delete;
    // Reports each record nobody processed.
    ~CallFrame();

    std::vector<uint8_t> description;
    bool secondRevision = false;  // the description's revision
    size_t cursor = 0;
    uint32_t parameterCount = 0;
    ParameterQueue parameters;
    ParameterQueue outParameters;
};

// The whole stream from its start.
HRESULT ReadDescription(IStream* stream, std::vector<uint8_t>& out);

// Reads the parameters of the description off the caller's argument area. A null pointer
// where a value must be read through it (in and in/out) gives E_POINTER; a kind this side
// does not carry, QUENBY_E_NOT_CARRIED before anything is sent.
HRESULT ReadCallInformation(const uint32_t* arguments, CallFrame* frame, IStream* stream);
// The same from a description already read.
HRESULT ReadCallInformation(const uint32_t* arguments, CallFrame* frame,
                            const std::vector<uint8_t>& description);

}  // namespace quenby::surrogate
