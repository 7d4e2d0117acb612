#include "server_object.h"

#include "call_frame.h"
#include "diagnostics.h"
#include "http_transport.h"
#include "errors.h"

#include <memory>
#include <new>
#include <set>

namespace quenby::surrogate {
namespace {

// The links that hold a server object. Never destroyed: the module's end uses it.
CriticalSection& LinksLock() {
    static auto& lock = *new CriticalSection;
    return lock;
}
std::set<ServerObjectLink*>& Links() {
    static auto& links = *new std::set<ServerObjectLink*>;
    return links;
}

}  // namespace

ServerObjectLink::Turn::Turn(ServerObjectLink& link) : link_(link) {
    {
        Lock guard(link_.cs_);
        if (link_.lifetime_ != Lifetime::Unknown) {
            id_ = link_.id_;
            return;
        }
    }
    link_.first_.Enter();
    Lock guard(link_.cs_);
    // Another first call may have had its answer meanwhile.
    if (link_.lifetime_ != Lifetime::Unknown) {
        id_ = link_.id_;
        link_.first_.Leave();
        return;
    }
    first_ = true;
}

ServerObjectLink::Turn::~Turn() {
    if (first_) link_.first_.Leave();
}

void ServerObjectLink::Turn::Answered(const std::string& answerId, const SerializerTexts& texts,
                                      const PacketParts& parts) {
    if (!first_) return;
    {
        Lock guard(link_.cs_);
        link_.lifetime_ = answerId.empty() ? Lifetime::PerRequest : Lifetime::PerObject;
        link_.id_ = answerId;
        link_.texts_ = texts;
        link_.parts_ = parts;
    }
    if (!answerId.empty()) {
        Lock guard(LinksLock());
        Links().insert(&link_);
    }
    first_ = false;
    link_.first_.Leave();
}

void ServerObjectLink::Release(DWORD mostMs) {
    std::string id;
    SerializerTexts texts;
    PacketParts parts;
    {
        Lock guard(cs_);
        if (lifetime_ != Lifetime::PerObject) return;
        id = std::move(id_);
        texts = texts_;
        parts = parts_;
        lifetime_ = Lifetime::PerRequest;
    }
    {
        Lock guard(LinksLock());
        Links().erase(this);
    }
    // The release is the remote call of IUnknown's Release on the interface that made it.
    parts.soapAction = texts.iidText + "#Release";
    parts.methodName = "Release";
    const HRESULT hr = Reported(
        "COM error in serialization object while releasing the server object %#08x\n",
        "Unexpected application error in serialization object while releasing the server "
        "object\n",
        [&]() -> HRESULT {
            std::unique_ptr<CallFrame> frame(new (std::nothrow) CallFrame);
            std::unique_ptr<HttpTransport> transport(new (std::nothrow) HttpTransport(parts));
            if (!frame || !transport) return E_OUTOFMEMORY;
            transport->SetObjectId(id);
            transport->LimitTime(mostMs);
            bool plainMarkup = false;
            Check(EncodeRequest(texts, parts.methodName, frame.get(), transport->Packet(),
                                &plainMarkup, id));
            return transport->Transmit(plainMarkup);
        });
    (void)hr;  // reported; the surrogate goes whatever the server answered
}

void ServerObjectLink::ReleaseAllLeft() {
    std::set<ServerObjectLink*> left;
    {
        Lock guard(LinksLock());
        left = Links();
    }
    // The surrogates themselves stay: their clients may still hold them while the process ends.
    for (ServerObjectLink* link : left) link->Release(kExitReleaseMs);
}

}  // namespace quenby::surrogate
