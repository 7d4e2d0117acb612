#include "vtable_call.h"

#include <windows.h>

#include <cstdint>

// portico_stdcall(function, slots, count), cdecl: pushes slots[count-1] .. slots[0] and
// calls function, which removes them (stdcall). EBX keeps the stack pointer of before the
// pushes, so a callee that removes a different number of bytes cannot unbalance this frame.
asm(R"(
    .text
    .globl _portico_stdcall
    .def _portico_stdcall; .scl 2; .type 32; .endef
_portico_stdcall:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 8(%ebp), %eax
    movl 12(%ebp), %esi
    movl 16(%ebp), %ecx
    movl %esp, %ebx
1:
    testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%esi,%ecx,4)
    jmp 1b
2:
    call *%eax
    movl %ebx, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");

extern "C" std::int32_t portico_stdcall(void* function, const std::uint32_t* slots,
                                        std::uint32_t count);

namespace quenby::extension {

std::int32_t CallVtableSlot(std::uint32_t vtableSlot, const std::vector<std::uint32_t>& slots) {
    if (slots.empty() || slots[0] == 0) return E_POINTER;
    auto object = reinterpret_cast<void***>(static_cast<std::uintptr_t>(slots[0]));
    void* function = (*object)[vtableSlot];
    return portico_stdcall(function, slots.data(), static_cast<std::uint32_t>(slots.size()));
}

}  // namespace quenby::extension
