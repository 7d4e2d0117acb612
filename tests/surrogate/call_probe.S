/* An assembly caller for the call gate: pushes the cells it is given, calls, and records
   how far the stack pointer moved and what the callee-saved registers hold afterwards. */
        .intel_syntax noprefix
        .text

        .data
        .p2align 2
probe_frame:    .long 0
probe_before:   .long 0

        .text
/* void ProbeCall(const void* fn, const uint32_t* cells, uint32_t count, ProbeResult* out)
   cells[0] is pushed last (the interface pointer).
   ProbeResult: eax, bytes removed, ebx, esi, edi, ebp. */
        .globl _ProbeCall
        .def _ProbeCall; .scl 2; .type 32; .endef
_ProbeCall:
        push    ebp
        mov     ebp, esp
        push    ebx
        push    esi
        push    edi
        mov     [probe_frame], ebp
        mov     ecx, [ebp+16]
        mov     edx, [ebp+12]
1:      test    ecx, ecx
        jz      2f
        dec     ecx
        push    dword ptr [edx+4*ecx]
        jmp     1b
2:      mov     [probe_before], esp
        mov     eax, [ebp+8]
        mov     ebx, 0x11111111
        mov     esi, 0x22222222
        mov     edi, 0x33333333
        mov     ebp, 0x44444444
        call    eax
        mov     ecx, esp
        sub     ecx, [probe_before]
        mov     edx, ebp
        mov     ebp, [probe_frame]
        push    eax
        mov     eax, [ebp+20]
        pop     dword ptr [eax]
        mov     [eax+4], ecx
        mov     [eax+8], ebx
        mov     [eax+12], esi
        mov     [eax+16], edi
        mov     [eax+20], edx
        lea     esp, [ebp-12]
        pop     edi
        pop     esi
        pop     ebx
        pop     ebp
        ret
