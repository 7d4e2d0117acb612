// How an element adds a named child: the child is made with its parent, gets its name and
// namespace, and joins the parent's children; out-of-memory is an HRESULT, never a throw.
#pragma once

#include "namespace_table.h"

#include <windows.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace quenby {

template <class Child, class Parent>
HRESULT InsertChild(Parent* parent, std::vector<std::unique_ptr<Child>>& children,
                    const std::string& childName, NamespaceIndex index, Child** out) {
    if (!out) return E_POINTER;
    try {
        std::unique_ptr<Child> child(new (std::nothrow) Child(parent));
        if (!child) return E_OUTOFMEMORY;
        child->SetName(childName);
        child->SetNamespaceIndex(index);
        children.push_back(std::move(child));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    *out = children.back().get();
    return S_OK;
}

}  // namespace quenby
