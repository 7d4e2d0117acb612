// Writes the pieces of an EncodedMethod; a write the stream refuses ends the operation.
#pragma once

#include "errors.h"
#include "text_conversion.h"

#include <cstdint>

namespace quenby::encoder {

class StreamWriter {
  public:
    explicit StreamWriter(IStream* stream) : stream_(stream) {}

    void Byte(std::uint8_t b) { Bytes(&b, 1); }
    void Uint32(std::uint32_t v) {
        const std::uint8_t le[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                    static_cast<std::uint8_t>(v >> 16),
                                    static_cast<std::uint8_t>(v >> 24)};
        Bytes(le, sizeof(le));
    }
    void Bytes(const void* p, ULONG n) { Check(stream_->Write(p, n, nullptr)); }
    // A name in the ANSI code page, without terminator; a missing name writes nothing.
    void Name(const wchar_t* name) {
        const std::string ansi = WideToAnsi(name);
        if (!ansi.empty()) Bytes(ansi.data(), static_cast<ULONG>(ansi.size()));
    }

    ULONGLONG Position() const { return SeekTo(0, STREAM_SEEK_CUR); }
    ULONGLONG SeekTo(LONGLONG offset, DWORD origin = STREAM_SEEK_SET) const {
        LARGE_INTEGER move;
        move.QuadPart = offset;
        ULARGE_INTEGER now;
        Check(stream_->Seek(move, origin, &now));
        return now.QuadPart;
    }
    void Truncate(ULONGLONG size) {
        ULARGE_INTEGER s;
        s.QuadPart = size;
        Check(stream_->SetSize(s));
    }

  private:
    IStream* stream_;
};

}  // namespace quenby::encoder
