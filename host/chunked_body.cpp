#include "chunked_body.h"

#include "request_head.h"

#include <cstring>

namespace quenby::host {

namespace {
// A size line with its extensions; the trailer fields together are held to a head's bound.
constexpr size_t kMaxSizeLine = 4096;

int HexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Text of an extension or a field value: visible characters, blanks and bytes above ASCII.
bool IsFieldChar(unsigned char c) { return c == '\t' || (c >= 0x20 && c != 0x7F); }
}  // namespace

void ChunkedBody::Reset(unsigned long long limit) {
    *this = ChunkedBody();
    limit_ = limit;
}

size_t ChunkedBody::Take(const char* in, size_t inLen, char* out, size_t room, size_t& produced) {
    produced = 0;
    size_t used = 0;
    while (used < inLen && state_ == State::More) {
        if (step_ == Step::Data) {
            if (produced == room) break;
            size_t n = inLen - used;
            if (n > room - produced) n = room - produced;
            if (n > chunkLeft_) n = static_cast<size_t>(chunkLeft_);
            std::memcpy(out + produced, in + used, n);
            produced += n;
            used += n;
            chunkLeft_ -= n;
            decoded_ += n;
            if (chunkLeft_ == 0) step_ = Step::DataCr;
            continue;
        }
        Step1(static_cast<unsigned char>(in[used++]));
    }
    return used;
}

bool ChunkedBody::Step1(unsigned char c) {
    switch (step_) {
        case Step::Size: {
            if (++lineBytes_ > kMaxSizeLine) return Fail(State::Malformed);
            const int v = HexDigit(c);
            if (v >= 0) {
                ++digits_;
                // Held below the limit at every digit, so it cannot overflow either.
                chunkLeft_ = chunkLeft_ * 16 + static_cast<unsigned>(v);
                if (chunkLeft_ > limit_ - decoded_) return Fail(State::TooLarge);
                return true;
            }
            if (digits_ == 0) return Fail(State::Malformed);
            step_ = Step::SizeBlank;
            return Step1(c);
        }
        case Step::SizeBlank:
            if (++lineBytes_ > kMaxSizeLine) return Fail(State::Malformed);
            if (c == ' ' || c == '\t') return true;
            if (c == ';') {
                step_ = Step::Extension;
                return true;
            }
            if (c != '\r') return Fail(State::Malformed);
            step_ = Step::SizeEnd;
            return true;
        case Step::Extension:
            if (++lineBytes_ > kMaxSizeLine) return Fail(State::Malformed);
            if (c == '\r') {
                step_ = Step::SizeEnd;
                return true;
            }
            return IsFieldChar(c) || Fail(State::Malformed);
        case Step::SizeEnd:
            if (c != '\n') return Fail(State::Malformed);
            step_ = chunkLeft_ ? Step::Data : Step::TrailerStart;
            return true;
        case Step::Data:
            return true;  // taken in bulk by Take
        case Step::DataCr:
            if (c != '\r') return Fail(State::Malformed);
            step_ = Step::DataLf;
            return true;
        case Step::DataLf:
            if (c != '\n') return Fail(State::Malformed);
            step_ = Step::Size;
            digits_ = 0;
            lineBytes_ = 0;
            return true;
        case Step::TrailerStart:
            if (++trailerBytes_ > kMaxHeadBytes) return Fail(State::Malformed);
            if (c == '\r') {
                step_ = Step::LastLf;
                return true;
            }
            // A field starts with its name: a blank here would fold the line before.
            if (!IsTokenChar(c)) return Fail(State::Malformed);
            step_ = Step::TrailerName;
            return true;
        case Step::TrailerName:
            if (++trailerBytes_ > kMaxHeadBytes) return Fail(State::Malformed);
            if (c == ':') {
                step_ = Step::TrailerValue;
                return true;
            }
            return IsTokenChar(c) || Fail(State::Malformed);
        case Step::TrailerValue:
            if (++trailerBytes_ > kMaxHeadBytes) return Fail(State::Malformed);
            if (c == '\r') {
                step_ = Step::TrailerEnd;
                return true;
            }
            return IsFieldChar(c) || Fail(State::Malformed);
        case Step::TrailerEnd:
            if (c != '\n') return Fail(State::Malformed);
            step_ = Step::TrailerStart;
            return true;
        case Step::LastLf:
            if (c != '\n') return Fail(State::Malformed);
            state_ = State::Done;
            return true;
    }
    return Fail(State::Malformed);
}

}  // namespace quenby::host
