// The base of every element of a packet: tag name and namespace, attributes, namespace
// table, text contents, and how they are written.
#pragma once

#include "attribute_set.h"
#include "namespace_table.h"
#include "soap_names.h"

#include <windows.h>

#include <ostream>
#include <string>

namespace quenby {

class Element {
  public:
    // An element with a parent resolves its attribute prefixes and passes unknown
    // namespace indexes up through that parent.
    explicit Element(Element* parent, NamespaceIndex rangeId = NoRange);
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;
    virtual ~Element();

    // Opening tag, contents, closing tag; each returns an HRESULT and reports its failure
    // on standard error.
    virtual HRESULT Stream(std::ostream* os);
    virtual HRESULT StreamContents(std::ostream* os);
    virtual HRESULT StreamOpeningTag(std::ostream* os);
    virtual HRESULT StreamClosingTag(std::ostream* os);

    void SetName(const std::string& text);
    void SetNamespaceIndex(NamespaceIndex index);
    // Nothing is escaped: text with "<" or "&" belongs in the CDATA form.
    void SetContents(const std::string& text, bool cdata = false);
    unsigned char SetStandardAttribute(int slot, unsigned char value);
    HRESULT InsertAttribute(NamespaceIndex index, const std::string& attributeName,
                            const std::string& value);

    HRESULT InsertNamespace(const std::string& uri, const std::string& prefix,
                            NamespaceIndex* index);
    unsigned char DeclareStandardNamespace(int slot, unsigned char value);
    // -1 leaves the prefix as it was; E_INVALIDARG when no table up the tree holds the index.
    HRESULT GetPrefix(NamespaceIndex index, std::string& prefix) const;

    Element* GetParent() const { return parent; }
    const std::string& GetName() const { return name; }
    NamespaceIndex GetNamespaceIndex() const { return namespaceIndex; }
    const std::string& GetContents() const { return contents; }

  protected:
    // "<", the qualified name, the declarations and the attributes; raises on failure.
    void WriteTagStart(std::ostream* os) const;
    // "</", the qualified name, ">".
    void WriteEndTag(std::ostream* os) const;
    // The opening and closing tag of an element that has something inside it or not;
    // an element without a name writes neither.
    void WriteOpeningTag(std::ostream* os, bool hasInside) const;
    void WriteClosingTag(std::ostream* os, bool hasInside) const;

    Element* parent;
    AttributeSet attributes;
    NamespaceTable namespaces;
    NamespaceIndex namespaceIndex = NoNamespace;
    std::string name;
    std::string contents;

  private:
    std::string TagPrefix() const;
    void WriteQualifiedName(std::ostream* os, const std::string& prefix) const;
};

}  // namespace quenby
