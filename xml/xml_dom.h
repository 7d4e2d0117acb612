// The platform's XML DOM (MSXML, created through COM) as the catalog, the extension and the
// surrogate use it. This wraps the real DOM and adds only the plumbing they share.
//
// Conventions:
// - Every function that can fail throws HResultError with the DOM's HRESULT (errors.h); the
//   caller's operation boundary turns it into its result. "Not found" is never a throw: it
//   is a null ComPtr, an empty optional or false, as each function says.
// - Text is UTF-16 (std::wstring); converting to and from ANSI is the caller's business.
// - Nodes are passed as IXMLDOMNode*; a document or an element converts to it implicitly.
// - The header declares __uuidof for the DOM interfaces below, so ComPtr<IXMLDOM...>::As
//   and CreateInstance work. It declares nothing for IXMLHttpRequest.
#pragma once

#include "com_owners.h"

#include <msxml2.h>

#include <optional>
#include <string>
#include <vector>

__CRT_UUID_DECL(IXMLDOMNode, 0x2933bf80, 0x7b36, 0x11d2, 0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e,
                0x60)
__CRT_UUID_DECL(IXMLDOMDocument, 0x2933bf81, 0x7b36, 0x11d2, 0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98,
                0x3e, 0x60)
__CRT_UUID_DECL(IXMLDOMNodeList, 0x2933bf82, 0x7b36, 0x11d2, 0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98,
                0x3e, 0x60)
__CRT_UUID_DECL(IXMLDOMNamedNodeMap, 0x2933bf83, 0x7b36, 0x11d2, 0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98,
                0x3e, 0x60)
__CRT_UUID_DECL(IXMLDOMCharacterData, 0x2933bf84, 0x7b36, 0x11d2, 0xb2, 0x0e, 0x00, 0xc0, 0x4f,
                0x98, 0x3e, 0x60)
__CRT_UUID_DECL(IXMLDOMAttribute, 0x2933bf85, 0x7b36, 0x11d2, 0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98,
                0x3e, 0x60)
__CRT_UUID_DECL(IXMLDOMElement, 0x2933bf86, 0x7b36, 0x11d2, 0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98,
                0x3e, 0x60)
__CRT_UUID_DECL(IXMLDOMText, 0x2933bf87, 0x7b36, 0x11d2, 0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e,
                0x60)

namespace quenby::xml {

// The DOM document classes.
inline constexpr CLSID kDomDocumentClsid = {
    0x2933bf90, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};
inline constexpr CLSID kFreeThreadedDomDocumentClsid = {
    0x2933bf91, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

enum class DocumentKind { Apartment, FreeThreaded };

// What a load does with white space. By default the DOM drops text nodes of white space
// only and trims the text it reports; a document that carries values must keep both, and
// its readers then skip the blank text between elements themselves.
enum class WhiteSpace { Drop, Keep };

// A new, empty document of the DOM document class (or its free-threaded sibling). Loads are
// synchronous (async off). COM must be initialised on the calling thread.
ComPtr<IXMLDOMDocument> NewDocument(DocumentKind kind = DocumentKind::Apartment,
                                    WhiteSpace whiteSpace = WhiteSpace::Drop);

// Parses a text into the document. True when it was well-formed; false when the DOM only
// reported that it was not (the document is then empty); throws on a failure HRESULT.
bool LoadText(IXMLDOMDocument* doc, const std::wstring& text);
// The same load and the same answer as LoadText of the bytes decoded as UTF-8 (with
// AnsiToWide), and the same tree. Bytes the parser can take as they are (well-formed UTF-8
// without NUL, beginning with an element) are handed over undecoded, which spares the
// conversions to UTF-16 and back; any other bytes go the way of LoadText.
bool LoadUtf8Text(IXMLDOMDocument* doc, const char* bytes, size_t size);
// Lets go of everything the document holds, leaving it empty, without a parse: freeing a
// tree costs a part of each load, and a reused document is best emptied where nobody waits.
void Empty(IXMLDOMDocument* doc);
inline bool LoadUtf8Text(IXMLDOMDocument* doc, const std::string& bytes) {
    return LoadUtf8Text(doc, bytes.data(), bytes.size());
}

// Loads a file by path. True on success; false when the file cannot be opened or read or is
// not a well-formed document.
bool LoadFile(IXMLDOMDocument* doc, const std::wstring& path);

// Saves the whole document to a path, replacing what is there; throws on failure.
void SaveFile(IXMLDOMDocument* doc, const std::wstring& path);

// The serialization of a node or a document (the "xml" property).
std::wstring Xml(IXMLDOMNode* node);

// The node a "/"-joined path of names selects below `from`, names matched as written
// (prefixes included); null when nothing matches.
ComPtr<IXMLDOMNode> SelectNode(IXMLDOMNode* from, const std::wstring& path);
// The text (the "text" property: all text below it) of the node a path selects; empty
// optional when nothing matches.
std::optional<std::wstring> SelectText(IXMLDOMNode* from, const std::wstring& path);

// Walking. Each returns null when there is no such node.
ComPtr<IXMLDOMElement> DocumentElement(IXMLDOMDocument* doc);
ComPtr<IXMLDOMNode> FirstChild(IXMLDOMNode* node);
ComPtr<IXMLDOMNode> NextSibling(IXMLDOMNode* node);
// The children in document order.
std::vector<ComPtr<IXMLDOMNode>> Children(IXMLDOMNode* node);
// The children without the text nodes of white space only, which a document that keeps
// white space holds between elements (a serialized document is indented with them).
std::vector<ComPtr<IXMLDOMNode>> SignificantChildren(IXMLDOMNode* node);
// True for a text node that holds nothing but blanks, tabs and line ends.
bool IsBlankText(IXMLDOMNode* node);

DOMNodeType NodeType(IXMLDOMNode* node);
bool IsElement(IXMLDOMNode* node);
std::wstring NodeName(IXMLDOMNode* node);  // as written, prefix included
std::wstring BaseName(IXMLDOMNode* node);  // the local name
// The namespace the node's name is in, as its scope binds the prefix; empty for none.
std::wstring NamespaceUri(IXMLDOMNode* node);
// The node's value as a string: the text of a text, CDATA, comment or attribute node;
// empty for elements and documents.
std::wstring NodeValue(IXMLDOMNode* node);
// nodeTypedValue as a string (for an element without a data type: its text).
std::wstring TypedValue(IXMLDOMNode* node);
// The text of everything below the node (the "text" property).
std::wstring Text(IXMLDOMNode* node);
// The data of a text or CDATA node, through IXMLDOMCharacterData.
std::wstring CharacterData(IXMLDOMNode* node);

// Attributes. The value of the attribute of that exact name, or an empty optional.
std::optional<std::wstring> Attribute(IXMLDOMNode* node, const std::wstring& name);
struct AttributeItem {
    std::wstring name;
    std::wstring value;
};
// Every attribute of the node, in document order.
std::vector<AttributeItem> Attributes(IXMLDOMNode* node);

// Building. Elements are made without a namespace URI.
ComPtr<IXMLDOMElement> CreateElement(IXMLDOMDocument* doc, const std::wstring& name);
ComPtr<IXMLDOMText> CreateText(IXMLDOMDocument* doc, const std::wstring& text);
// Appends `child` as the last child of `parent`; returns the appended node.
ComPtr<IXMLDOMNode> AppendChild(IXMLDOMNode* parent, IXMLDOMNode* child);
void RemoveChild(IXMLDOMNode* parent, IXMLDOMNode* child);
void SetAttribute(IXMLDOMElement* element, const std::wstring& name, const std::wstring& value);
// Creates an element of the name, appends it as the last child of `parent` and, when `text`
// is not null, gives it one text node holding the text (an empty text gives an empty text
// node). Returns the new element.
ComPtr<IXMLDOMElement> AppendElement(IXMLDOMDocument* doc, IXMLDOMNode* parent,
                                     const std::wstring& name, const wchar_t* text);
// How many elements of the name lie anywhere below the element.
long CountElementsByTagName(IXMLDOMElement* element, const std::wstring& name);

}  // namespace quenby::xml
