#include "call_frame.h"

#include "diagnostics.h"
#include "encoded_method_reader.h"
#include "raii.h"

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

// Reads one value of the type from memory; advances nothing.
void ReadValue(uint8_t code, const void* from, ParameterRecord& r) {
    switch (code) {
        case enc::kTypeI2:
        case enc::kTypeUI2:
        case enc::kTypeBool:
            std::memcpy(&r.value.i2, from, 2);
            break;
        case enc::kTypeR8:
            std::memcpy(&r.value.r8, from, 8);
            break;
        default:
            std::memcpy(&r.value.i4, from, 4);
            break;
    }
}

}  // namespace

HRESULT ReadCallInformation(const uint32_t* arguments, CallFrame* frame, IStream* stream) {
    if (!frame) return E_OUTOFMEMORY;
    HRESULT hr = ReadDescription(stream, frame->description);
    if (FAILED(hr)) return hr;
    const auto& d = frame->description;
    enc::Reader reader(d.data(), d.size());
    uint32_t offset = 0;
    if (!reader.Header() || !reader.ParameterListOffset(offset) || !reader.Seek(offset))
        return E_INVALIDARG;
    frame->cursor = offset;
    const uint8_t* cell = reinterpret_cast<const uint8_t*>(arguments);
    uint8_t b = 0;
    for (;;) {
        if (!reader.Peek(b)) return E_INVALIDARG;
        if (b == enc::kEndTag) break;
        auto r = std::make_unique<ParameterRecord>();
        // Consumed whatever it holds: an entry without a DirectionCode is not read here.
        reader.Byte(b);
        switch (b) {
            case enc::kDirectionIn:
                r->direction = Direction::In;
                break;
            case enc::kDirectionOut:
                r->direction = Direction::Out;
                break;
            case enc::kDirectionInOut:
                r->direction = Direction::InOut;
                break;
            default:
                r->direction = Direction::None;
                break;
        }
        unsigned indirection = 0;
        uint8_t code = 0;
        if (!reader.Type(indirection, code)) return E_INVALIDARG;
        r->indirection = indirection;
        if (enc::VarTypeOf(code) == VT_EMPTY) code = enc::kTypeVoid;
        r->typeCode = code;
        if (r->indirection == 0) {
            ReadValue(code, cell, *r);
        } else {
            void* pointer;
            std::memcpy(&pointer, cell, 4);
            r->outPointer = pointer;
            // An out-only pointer is written, never read: it may point at anything.
            if (r->direction != Direction::Out) {
                if (!pointer) return E_POINTER;
                ReadValue(code, pointer, *r);
            }
        }
        if (!reader.Name(r->name)) return E_INVALIDARG;
        frame->cursor = reader.Position();
        cell += (code == enc::kTypeR8 && r->indirection == 0) ? 8 : 4;
        ++frame->parameterCount;
        if (!frame->parameters.Append(std::move(r))) return E_INVALIDARG;
    }
    return S_OK;
}

}  // namespace quenby::surrogate
