#include "call_frame.h"

#include "diagnostics.h"
#include "encoded_method_reader.h"

#include <encode_vtable.h>

#include <cstring>

namespace quenby::surrogate {

namespace enc = quenby::encoded;

bool ParameterQueue::Append(std::unique_ptr<ParameterRecord> record) {
    if (records_.size() >= kCapacity) return false;
    records_.push_back(std::move(record));
    return true;
}

std::unique_ptr<ParameterRecord> ParameterQueue::TakeFirst() {
    if (records_.empty()) return nullptr;
    auto first = std::move(records_.front());
    records_.erase(records_.begin());
    return first;
}

CallFrame::~CallFrame() {
    for (ParameterQueue* q : {&outParameters, &parameters}) {
        while (auto r = q->TakeFirst()) {
            char line[128];
            std::snprintf(line, sizeof(line), "Warning: unprocessed stack argument! '%s'\n",
                          r->name.c_str());
            DebugLine(line);
        }
    }
}

HRESULT ReadDescription(IStream* stream, std::vector<uint8_t>& out) {
    if (!stream) return E_POINTER;
    LARGE_INTEGER zero{};
    HRESULT hr = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr)) return hr;
    STATSTG st{};
    hr = stream->Stat(&st, STATFLAG_NONAME);
    if (FAILED(hr)) return hr;
    if (st.cbSize.QuadPart > 0x1000000) return E_INVALIDARG;
    out.assign(static_cast<size_t>(st.cbSize.QuadPart), 0);
    ULONG read = 0;
    if (!out.empty()) {
        hr = stream->Read(out.data(), static_cast<ULONG>(out.size()), &read);
        if (FAILED(hr)) return hr;
    }
    out.resize(read);
    return S_OK;
}

namespace {

// The bytes a value of the kind takes in memory; 0 for a kind not carried.
size_t ValueSize(uint8_t code) {
    switch (code) {
        case enc::kTypeI1:
        case enc::kTypeUI1:
            return 1;
        case enc::kTypeI2:
        case enc::kTypeUI2:
        case enc::kTypeBool:
            return 2;
        case enc::kTypeI4:
        case enc::kTypeUI4:
        case enc::kTypeInt:
        case enc::kTypeUInt:
        case enc::kTypeR4:
        case enc::kTypeBstr:
        case enc::kTypeHResult:
        case enc::kTypeError:
        case enc::kTypeVoid:
            return 4;
        case enc::kTypeR8:
        case enc::kTypeI8:
        case enc::kTypeUI8:
        case enc::kTypeCy:
        case enc::kTypeDate:
            return 8;
        case enc::kTypeDecimal:
            return sizeof(DECIMAL);
        default:
            return 0;
    }
}

// Reads one value of the type from memory; advances nothing.
void ReadValue(uint8_t code, const void* from, ParameterRecord& r) {
    std::memcpy(r.value.bytes, from, ValueSize(code));
}

// The description's header, and the reader at the first parameter entry.
bool SeekParameterList(enc::Reader& reader) {
    uint32_t offset = 0;
    // A dispinterface member is invoked by its DISPID, never walked as a frame.
    return reader.Header() && !reader.DispatchForm() && reader.ParameterListOffset(offset) &&
           reader.Seek(offset);
}

// Apart from Portico's reading: there an entry without a DirectionCode is an in parameter.
Direction DirectionOfCode(uint8_t code) {
    return code == enc::kDirectionIn      ? Direction::In
           : code == enc::kDirectionOut   ? Direction::Out
           : code == enc::kDirectionInOut ? Direction::InOut
                                          : Direction::None;
}

// The entry's direction and type.
bool ReadEntryHead(enc::Reader& reader, ParameterRecord& r) {
    uint8_t direction = 0;
    // Consumed whatever it holds: an entry without a DirectionCode is not read here.
    if (!reader.Byte(direction)) return false;
    r.direction = DirectionOfCode(direction);
    unsigned indirection = 0;
    uint8_t code = 0;
    if (!reader.Type(indirection, code)) return false;
    r.indirection = indirection;
    // Codes of neither revision are read as the first revision read them.
    r.typeCode = enc::VarTypeOf(code) == VT_EMPTY ? enc::kTypeVoid : code;
    return true;
}

// The argument in the caller's cell, or behind the pointer there.
HRESULT ReadArgument(const uint8_t* cell, ParameterRecord& r) {
    if (r.indirection == 0) {
        ReadValue(r.typeCode, cell, r);
        return S_OK;
    }
    void* pointer;
    std::memcpy(&pointer, cell, sizeof(pointer));
    r.outPointer = pointer;
    // An out-only pointer is written, never read: it may point at anything.
    if (r.direction != Direction::Out) {
        if (!pointer) return E_POINTER;
        ReadValue(r.typeCode, pointer, r);
    }
    return S_OK;
}

// The bytes the argument takes in the caller's argument area.
size_t CellBytes(const ParameterRecord& r) {
    return r.indirection == 0 ? static_cast<size_t>(enc::ValueBytes(r.typeCode)) : enc::kSlotBytes;
}

// One parameter entry, with its argument taken from the cell.
HRESULT ReadParameter(enc::Reader& reader, const uint8_t* cell, ParameterRecord& r) {
    if (!ReadEntryHead(reader, r)) return E_INVALIDARG;
    if (ValueSize(r.typeCode) == 0) return QUENBY_E_NOT_CARRIED;
    HRESULT hr = ReadArgument(cell, r);
    if (FAILED(hr)) return hr;
    return reader.Name(r.name) && reader.EntryEnd() ? S_OK : E_INVALIDARG;
}

}  // namespace

HRESULT ReadCallInformation(const uint32_t* arguments, CallFrame* frame, IStream* stream) {
    if (!frame) return E_OUTOFMEMORY;
    std::vector<uint8_t> description;
    HRESULT hr = ReadDescription(stream, description);
    if (FAILED(hr)) return hr;
    return ReadCallInformation(arguments, frame, description);
}

HRESULT ReadCallInformation(const uint32_t* arguments, CallFrame* frame,
                            const std::vector<uint8_t>& description) {
    if (!frame) return E_OUTOFMEMORY;
    frame->description = description;
    HRESULT hr = S_OK;
    enc::Reader reader(frame->description.data(), frame->description.size());
    if (!SeekParameterList(reader)) return E_INVALIDARG;
    frame->secondRevision = reader.SecondRevision();
    frame->cursor = reader.Position();
    const uint8_t* cell = reinterpret_cast<const uint8_t*>(arguments);
    for (;;) {
        uint8_t b = 0;
        if (!reader.Peek(b)) return E_INVALIDARG;  // the bytes end before the EndTag
        if (b == enc::kEndTag) return S_OK;
        auto r = std::make_unique<ParameterRecord>();
        hr = ReadParameter(reader, cell, *r);
        if (FAILED(hr)) return hr;
        cell += CellBytes(*r);
        ++frame->parameterCount;
        if (!frame->parameters.Append(std::move(r))) return E_INVALIDARG;
        frame->cursor = reader.Position();
    }
}

}  // namespace quenby::surrogate
