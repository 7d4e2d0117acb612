/*
 * Ties one request to an object held in the shared ObjectTable. Open comes first: it compares the
 * object named in the message with the one in the HTTP header, then finds or releases it, or notes
 * that none was named. Call then uses the object found or creates one. From both, null means
 * success and a text is the reason for refusal.
 */
#include "object_session.h"
#include "object_identifier.h"
#include "text_conversion.h"

namespace quenby::extension {

const char* ObjectSession::Open(RequestReader& reader, bool perObject,
                                unsigned long long registrations, REFCLSID clsid,
                                const wchar_t* methodName) {
    registrations_ = registrations;
    clsid_ = clsid;
    std::wstring id;
    if (!reader.ReadObjectHeader(id)) {
        if (!httpId_.empty()) return "an object HTTP header without the object header entry";
        perObject_ = perObject;
        return nullptr;
    }
    // Noted before the checks below, so NamedId has the name even when the request is refused.
    namedId_ = WideToAnsi(id);
    if (!httpId_.empty() && httpId_ != id)
        return "the object HTTP header and header entry name different objects";
    ObjectTable& table = ObjectTable::Instance();
    const bool release = methodName && std::wstring(methodName) == L"Release";
    // Another server's route is not held here either: the object is lost to this client.
    if (IsObjectIdText(id)) {
        if (release) {
            released_ = table.Release(registrations, namedId_, clsid);
        } else {
            object_ = table.Find(registrations, namedId_, clsid);
        }
    }
    if (!released_ && !object_) {
        lost_ = true;
        return "the object the request names is not held here (unknown, released or expired)";
    }
    answerId_ = namedId_;
    return nullptr;
}

const char* ObjectSession::Call(const RequestSnapshot& snapshot, REFIID iid,
                                const std::function<HRESULT(IUnknown*)>& call, HRESULT& result) {
    const bool made = !object_;
    if (made) {
        switch (ObjectTable::Instance().Create(snapshot, clsid_, answerId_, object_)) {
            case ObjectTable::Made::Done:
                break;
            case ObjectTable::Made::AtLimit:
                return "the server holds as many objects as its ObjectLimit setting allows";
            default:
                return "the object cannot be created";
        }
    }
    if (!object_->Call(iid, call, result)) {
        // Its client never learns of an object its first call could not reach.
        if (made) ObjectTable::Instance().Release(registrations_, answerId_, clsid_);
        // An identifier that Open found is dropped as well, so AnswerId is empty after this
        // refusal.
        answerId_.clear();
        return "the object does not have the interface";
    }
    // Set once the object was reached, so MadeId stays empty for a refused call. A failing result
    // from the method itself still leaves the object held.
    made_ = made;
    return nullptr;
}

}  // namespace quenby::extension
