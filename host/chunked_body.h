// The chunked transfer coding of a request body, read as its bytes come: sizes in hex, chunk
// extensions skipped, trailer fields read and dropped. Line ends are CR LF, nothing else.
#pragma once

#include <cstddef>

namespace quenby::host {

class ChunkedBody {
  public:
    enum class State { More, Done, Malformed, TooLarge };

    // A body of at most `limit` decoded bytes.
    void Reset(unsigned long long limit);
    // Decodes from `in` into `out` until `room` bytes are out, the body ends or is refused;
    // gives the bytes of `in` taken. What follows the body's end is left.
    size_t Take(const char* in, size_t inLen, char* out, size_t room, size_t& produced);
    State Status() const { return state_; }
    bool Finished() const { return state_ != State::More; }
    unsigned long long Decoded() const { return decoded_; }

  private:
    enum class Step {
        Size,          // hex digits of a chunk's size
        SizeBlank,     // blanks after the size, before ';' or the line end
        Extension,     // a chunk extension, up to the line end
        SizeEnd,       // the LF of the size line
        Data,          // the chunk's bytes
        DataCr,        // the CR after them
        DataLf,        // and the LF
        TrailerStart,  // the start of a trailer field, or the last empty line
        TrailerName,   // a trailer field's name, up to its colon
        TrailerValue,  // its value, up to the line end
        TrailerEnd,    // the LF of a trailer field
        LastLf,        // the LF of the empty line that ends the body
    };
    bool Fail(State s) {
        state_ = s;
        return false;
    }
    // One byte of every step but Data; false when the body is refused.
    bool Step1(unsigned char c);

    unsigned long long limit_ = 0;
    unsigned long long decoded_ = 0;
    unsigned long long chunkLeft_ = 0;
    unsigned digits_ = 0;
    size_t lineBytes_ = 0;
    size_t trailerBytes_ = 0;
    Step step_ = Step::Size;
    State state_ = State::More;
};

}  // namespace quenby::host
