#include "class_choice.h"

#include "com_owners.h"
#include "served_classes.h"

namespace quenby::extension {

bool ChooseRequestClass(RequestReader& reader, BSTR queryClass, BSTR iidText, Bstr& clsidText) {
    // An entry that yields null text ends the search with false.
    if (reader.ReadClsidHeader(clsidText.Put())) return clsidText.Get() != nullptr;
    if (queryClass && SysStringLen(queryClass)) {
        clsidText = Bstr(queryClass);
        return true;
    }
    std::wstring only;
    if (!iidText || !OnlyServedClass(std::wstring(iidText, SysStringLen(iidText)), only))
        return false;
    clsidText = Bstr(only);
    return true;
}

}  // namespace quenby::extension
