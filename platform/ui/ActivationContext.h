#pragma once
// Visual styles for our windows even when the host's process has no manifest: the DLL carries its
// own manifest and activates it around everything it creates.
#include <windows.h>

namespace pond::ui {

class ActivationContext {
public:
    // The manifest resource of our module (ISOLATIONAWARE_MANIFEST_RESOURCE_ID).
    ActivationContext();
    ~ActivationContext();
    ActivationContext(const ActivationContext&) = delete;
    ActivationContext& operator=(const ActivationContext&) = delete;

    HANDLE get() const { return context_; }

private:
    HANDLE context_ = INVALID_HANDLE_VALUE;
};

// Activates the context for the lifetime of the object.
class ScopedActivation {
public:
    explicit ScopedActivation(const ActivationContext& context);
    ~ScopedActivation();
    ScopedActivation(const ScopedActivation&) = delete;
    ScopedActivation& operator=(const ScopedActivation&) = delete;

private:
    ULONG_PTR cookie_ = 0;
    bool active_ = false;
};

} // namespace pond::ui
