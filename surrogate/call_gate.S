/* The 29 method thunks of every interface surrogate's virtual table, those of the slots 32
   to 1023 for the tables of wider interfaces, and the gate they all share. 32-bit x86, stdcall: the callee removes the interface pointer and the arguments,
   so the gate returns past as many bytes as the handler wrote into the stack-size cell. */
        .intel_syntax noprefix
        .text

/* Call view handed to the handler, lowest address first:
   [ebp-8] result, [ebp-4] stack size, [ebp] caller's ebp, [ebp+4] slot offset,
   [ebp+8] return address, [ebp+12] interface pointer, [ebp+16] first argument. */
        .globl _CallGate
        .def _CallGate; .scl 2; .type 32; .endef
_CallGate:
        push    ebp
        mov     ebp, esp
        sub     esp, 8
        mov     dword ptr [ebp-8], 0x8000FFFF   /* E_UNEXPECTED until the handler says */
        mov     dword ptr [ebp-4], 4            /* at least the interface pointer */
        lea     eax, [ebp-8]
        push    eax
        call    _InterceptedCallHandler
        add     esp, 4
        mov     ecx, [ebp-4]
        lea     edx, [ebp+8+ecx]                /* where the return address goes */
        mov     eax, [ebp+8]
        mov     ecx, [ebp]                      /* caller's ebp, before it may be overwritten */
        mov     [edx], eax
        mov     eax, [ebp-8]
        mov     [edx-4], eax
        mov     ebp, ecx
        lea     esp, [edx-4]
        pop     eax
        ret

        .macro  THUNK slot
        .globl  _MethodThunk\slot
        .def _MethodThunk\slot; .scl 2; .type 32; .endef
_MethodThunk\slot:
        push    4*\slot
        jmp     _CallGate
        .endm

        .irp    n, 3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
        THUNK   \n
        .endr

        .section .rdata,"dr"
        .globl  _g_methodThunks
        .p2align 2
_g_methodThunks:
        .irp    n, 3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
        .long   _MethodThunk\n
        .endr

/* Slots 32 to 1023: the same two instructions, one thunk per slot, shared by every table
   wider than the default one. */
        .text
        .altmacro
        .macro  WIDE_THUNK slot
_MethodThunk\slot:
        push    4*\slot
        jmp     _CallGate
        .endm
        .macro  WIDE_ENTRY slot
        .long   _MethodThunk\slot
        .endm

        .set    wide_slot, 32
        .rept   1024 - 32
        WIDE_THUNK %wide_slot
        .set    wide_slot, wide_slot + 1
        .endr

        .section .rdata,"dr"
        .globl  _g_wideMethodThunks
        .p2align 2
_g_wideMethodThunks:
        .set    wide_slot, 32
        .rept   1024 - 32
        WIDE_ENTRY %wide_slot
        .set    wide_slot, wide_slot + 1
        .endr
        .noaltmacro
