// What one request does with the objects that live per client object (object_table.h).
// A request that names an object in its "COM:Object" header entry reaches that object, or,
// when the object is not held, is refused and marked lost, so that the client learns that
// its object is gone; a request of a class served per client object that names none makes
// one at its call. "Release" with an object named lets the object go.
#pragma once

#include "object_table.h"
#include "request_reader.h"
#include "request_snapshot.h"

#include <functional>
#include <memory>
#include <string>

namespace quenby::extension {

class ObjectSession {
  public:
    // The object header the HTTP request carried, if any; it must name the same object.
    void SetHttpObjectHeader(const std::wstring& id) { httpId_ = id; }

    // Reads the request's object entry and finds or releases the object it names; the
    // refusal's reason, or null. `perObject` is the served entry's lifetime.
    const char* Open(RequestReader& reader, bool perObject, unsigned long long registrations,
                     REFCLSID clsid, const wchar_t* methodName);
    // The call goes to a held object (Call), not to one made for the request alone.
    bool Active() const { return object_ || perObject_; }
    // The request was the release of its object, done by Open.
    bool Released() const { return released_; }
    // Calls the request's object, made now when the request starts one; the refusal's
    // reason, or null with the call's result.
    const char* Call(const RequestSnapshot& snapshot, REFIID iid,
                     const std::function<HRESULT(IUnknown*)>& call, HRESULT& result);

    // The identifier the answer's HTTP header carries; empty when the request reached no held
    // object.
    const std::string& AnswerId() const { return answerId_; }
    // The identifier the answer's Header entry carries: only the answer of the call that made
    // the object, since later calls name it themselves.
    const std::string& MadeId() const { return made_ ? answerId_ : none_; }
    // Refused because the object it names is not held (never was, released or expired).
    bool Lost() const { return lost_; }
    const std::string& NamedId() const { return namedId_; }

  private:
    std::wstring httpId_;
    std::string namedId_;
    std::string answerId_;
    std::shared_ptr<HeldObject> object_;
    unsigned long long registrations_ = 0;
    CLSID clsid_ = {};
    bool perObject_ = false;
    bool released_ = false;
    bool lost_ = false;
    bool made_ = false;
    std::string none_;
};

// The server variable of the identifier's HTTP header (kObjectHttpHeader).
inline constexpr char kObjectHttpVariable[] = "HTTP_QUENBY_OBJECT";

}  // namespace quenby::extension
