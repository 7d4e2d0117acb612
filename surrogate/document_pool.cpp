#include "document_pool.h"

#include "xml_dom.h"

#include <vector>

namespace quenby::surrogate {

namespace {

// More than the calls that run at once in any client seen; beyond it documents are let go.
constexpr size_t kKept = 32;

struct Pool {
    CriticalSection cs;
    std::vector<IXMLDOMDocument*> idle;
};

Pool& Documents(DocumentUse use) {
    static Pool* pools = new Pool[2];  // outlive every static user
    return pools[use == DocumentUse::Request ? 0 : 1];
}

}  // namespace

PooledDocument::PooledDocument(DocumentUse use) : use_(use) {
    {
        Pool& p = Documents(use_);
        Lock lock(p.cs);
        if (!p.idle.empty()) {
            doc_.Attach(p.idle.back());
            p.idle.pop_back();
            return;
        }
    }
    // A caller's thread outside any apartment still gets its document. Both uses carry
    // values, whose blanks must survive the load.
    ComInit com(COINIT_MULTITHREADED);
    doc_ = xml::NewDocument(xml::DocumentKind::FreeThreaded, xml::WhiteSpace::Keep);
}

PooledDocument::~PooledDocument() {
    Pool& p = Documents(use_);
    Lock lock(p.cs);
    if (p.idle.size() < kKept) p.idle.push_back(doc_.Detach());
}

void ReleasePooledDocuments() {
    for (DocumentUse use : {DocumentUse::Request, DocumentUse::Response}) {
        std::vector<IXMLDOMDocument*> idle;
        {
            Pool& p = Documents(use);
            Lock lock(p.cs);
            idle.swap(p.idle);
        }
        for (IXMLDOMDocument* d : idle) d->Release();
    }
}

}  // namespace quenby::surrogate
