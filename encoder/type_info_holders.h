// Type and function descriptions borrowed from an ITypeInfo for one scope.
#pragma once

#include "type_info.h"

namespace quenby::encoder {

using quenby::FuncDesc;
using quenby::TypeAttr;

}  // namespace quenby::encoder
