#pragma once
// Faults (an access violation, an illegal instruction, a foreign library's own unhandled exception)
// stopped at a point of our choosing, so none reaches the host's process. MinGW's gcc has no __try:
// the guard puts a frame handler of its own on the thread's exception chain; on a fault that nothing
// nearer handled, it lets the frames above it unwind and jumps back to where the guard began.
//
// The C++ frames between the guard and the fault are abandoned (their destructors do not run), so a
// guard goes either tightly around a foreign call or at a boundary whose caller cleans up after it.
// C++ exceptions pass through the guard as usual.
#include <windows.h>

#include <exception>
#include <optional>
#include <string>

namespace pond::win {

struct StructuredFault {
    DWORD code = 0;
    const void* address = nullptr; // the faulting instruction
};

// "access violation at 0x0040123A" and the like.
std::string describe(const StructuredFault& fault);

// Runs body(context) under the guard: the fault that stopped it, or nothing when it returned.
// `body` must not let a C++ exception out (catchFaults below arranges that).
std::optional<StructuredFault> runGuarded(void (*body)(void*), void* context) noexcept;

template <class Body>
std::optional<StructuredFault> catchFaults(Body&& body)
{
    struct Call {
        Body* body;
        std::exception_ptr thrown;
    } call{&body, nullptr};
    std::optional<StructuredFault> fault = runGuarded(
        [](void* context) {
            Call& c = *static_cast<Call*>(context);
            try {
                (*c.body)();
            } catch (...) {
                c.thrown = std::current_exception();
            }
        },
        &call);
    if (call.thrown)
        std::rethrow_exception(call.thrown);
    return fault;
}

} // namespace pond::win
