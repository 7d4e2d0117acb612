// The registered classes of one category of the object browser, read from HKEY_CLASSES_ROOT.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace quenby::config {

// The five categories, in the order the browser lists them.
enum Category {
    kDocumentObjects = 0,
    kControls,
    kUnclassified,
    kOle1Objects,
    kInternalObjects,
    kCategoryCount
};

const wchar_t* CategoryText(Category c);
int CategoryImage(Category c);
// Every class code is its image and names its category; unknown codes are unclassified.
Category CategoryOfCode(int code);

struct ClassEntry {
    std::wstring name;
    CLSID clsid;
    std::wstring progId;
    int code;
    std::wstring toolboxBitmap;  // "file,number" as registered; empty when none
};

// Reads a class's category code from its registration; false when the class is not listed
// at all (no type library registered for it).
bool ClassCode(const std::wstring& clsidKey, int& code, std::wstring& progId);

// Classes of that category, in the registry's order; a class needs a readable name shorter
// than 64 characters and a registered type library.
std::vector<ClassEntry> WalkClasses(Category category);

struct ToolboxPicture {
    std::wstring file;
    int resource = 0;
};
// Splits "file,number" (the file possibly quoted); false when there is no number.
bool ParseToolboxBitmap(const std::wstring& value, ToolboxPicture& picture);

}  // namespace quenby::config
