// The server object behind one object surrogate when its class is served per client object:
// the identifier the server's first answer gave, carried by every later call of the
// surrogate's interfaces, and the release sent with the surrogate's final Release. Until the
// first answer says whether the class lives per request or per object, calls take turns, so
// that two first calls do not make two server objects.
#pragma once

#include "system_owners.h"
#include "request_serializer.h"

#include <string>

namespace quenby::surrogate {

class ServerObjectLink {
  public:
    ServerObjectLink() = default;
    ServerObjectLink(const ServerObjectLink&) = delete;
    ServerObjectLink& operator=(const ServerObjectLink&) = delete;

    // One call's use of the link, from before its request is written to its answer.
    class Turn {
      public:
        explicit Turn(ServerObjectLink& link);
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        // A first call that got no answer leaves the lifetime unknown for the next.
        ~Turn();
        // The identifier this call carries; empty when none.
        const std::string& Id() const { return id_; }
        // The answer came, carrying that identifier (empty: the class lives per request).
        // The texts and parts are those of the call, to which the release will be sent.
        void Answered(const std::string& answerId, const SerializerTexts& texts,
                      const PacketParts& parts);

      private:
        ServerObjectLink& link_;
        std::string id_;
        bool first_ = false;  // holds the link's turn lock
    };

    // Sends the release of the server object, if there is one, waiting at most `mostMs` for the
    // answer (the configured time-out when larger); the surrogate is going.
    void Release(DWORD mostMs = INFINITE);
    // Sends the releases of the server objects that surrogates still alive hold: the module is
    // going with the process, and their clients never released them. Each waits at most
    // kExitReleaseMs, so that a server out of reach does not hold the process's end for long.
    static void ReleaseAllLeft();

    static constexpr DWORD kExitReleaseMs = 1000;

  private:
    enum class Lifetime { Unknown, PerRequest, PerObject };
    CriticalSection cs_;     // the fields below
    CriticalSection first_;  // held by a call while the lifetime is unknown
    Lifetime lifetime_ = Lifetime::Unknown;
    std::string id_;
    SerializerTexts texts_;
    PacketParts parts_;
};

}  // namespace quenby::surrogate
