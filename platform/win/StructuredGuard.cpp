#include "StructuredGuard.h"

#include <cstdio>

namespace pond::win {

namespace {

// Lives on the guarded caller's stack; the system walks `registration`, which must come first.
struct GuardFrame {
    EXCEPTION_REGISTRATION_RECORD registration;
    void* resume[5]; // __builtin_setjmp's buffer
    StructuredFault fault;
};

NT_TIB* threadBlock() { return reinterpret_cast<NT_TIB*>(NtCurrentTeb()); }

// Exceptions of error severity: faults, and foreign C++ exceptions nothing caught. Warnings and
// notes (a debugger's breakpoint, a debug print) are left to whoever raised them.
bool isFault(DWORD code) { return (code & 0xC0000000u) == 0xC0000000u; }

EXCEPTION_DISPOSITION NTAPI guardHandler(EXCEPTION_RECORD* record, void* establisher, CONTEXT*, void*)
{
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND) || !isFault(record->ExceptionCode))
        return ExceptionContinueSearch;
    auto* frame = static_cast<GuardFrame*>(establisher);
    frame->fault = {record->ExceptionCode, record->ExceptionAddress};
    // The frames above ours run their unwind handlers; ours is then the head of the chain.
    RtlUnwind(&frame->registration, nullptr, record, nullptr);
    __builtin_longjmp(frame->resume, 1);
}

} // namespace

std::string describe(const StructuredFault& fault)
{
    const char* kind = nullptr;
    switch (fault.code) {
    case EXCEPTION_ACCESS_VIOLATION: kind = "access violation"; break;
    case EXCEPTION_ILLEGAL_INSTRUCTION: kind = "illegal instruction"; break;
    case EXCEPTION_PRIV_INSTRUCTION: kind = "privileged instruction"; break;
    case EXCEPTION_INT_DIVIDE_BY_ZERO: kind = "division by zero"; break;
    case EXCEPTION_STACK_OVERFLOW: kind = "stack overflow"; break;
    case EXCEPTION_IN_PAGE_ERROR: kind = "page read error"; break;
    }
    char text[96];
    if (kind)
        std::snprintf(text, sizeof text, "%s at 0x%08lX", kind,
                      static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(fault.address)));
    else
        std::snprintf(text, sizeof text, "exception 0x%08lX at 0x%08lX", static_cast<unsigned long>(fault.code),
                      static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(fault.address)));
    return text;
}

__attribute__((noinline)) std::optional<StructuredFault> runGuarded(void (*body)(void*), void* context) noexcept
{
    GuardFrame frame{};
    frame.registration.Handler = &guardHandler;
    frame.registration.Next = threadBlock()->ExceptionList;
    if (__builtin_setjmp(frame.resume) == 0) {
        threadBlock()->ExceptionList = &frame.registration;
        body(context);
        threadBlock()->ExceptionList = frame.registration.Next;
        return std::nullopt;
    }
    // Back from the handler: the frames above are gone, take ours off the chain too.
    threadBlock()->ExceptionList = frame.registration.Next;
    return frame.fault;
}

} // namespace pond::win
