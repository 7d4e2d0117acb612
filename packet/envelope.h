// The three fixed scoping elements of every message: the Envelope, which owns the Header
// (made on first request) and the Body (always there).
#pragma once

#include "scoping_element.h"

#include <memory>

namespace quenby {

class HttpPacket;
class Envelope;

class Header : public ScopingElement {
  public:
    explicit Header(Envelope* envelope);
    ~Header() override;
};

class Body : public ScopingElement {
  public:
    explicit Body(Envelope* envelope);
    ~Body() override;
};

class Envelope : public ScopingElement {
  public:
    explicit Envelope(HttpPacket* owningPacket);
    ~Envelope() override;

    // Its own tag, then the Header if it was ever asked for, then the Body.
    HRESULT Stream(std::ostream* os) override;
    HRESULT StreamOpeningTag(std::ostream* os) override;
    HRESULT StreamClosingTag(std::ostream* os) override;
    // Refused: the Envelope writes only its Header and Body, so a child here would be lost.
    HRESULT InsertElement(const std::string& childName, NamespaceIndex index,
                          IndependentElement** out) override;

    // Made on the first call; from then on the text always has a header. Null when it
    // cannot be allocated.
    Header* GetHeader();
    Body* GetBody() { return body.get(); }

  private:
    HttpPacket* packet;
    std::unique_ptr<Header> header;
    std::unique_ptr<Body> body;
};

}  // namespace quenby
