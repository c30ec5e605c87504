/*
 * Builds an activation context from the module's own manifest and switches it on for the current
 * thread while a guard object lives. If the context could not be created, the guard only registers
 * the control classes.
 */
#include "ActivationContext.h"

#include "platform/ui/Module.h"

#include <commctrl.h>

namespace pond::ui {

ActivationContext::ActivationContext()
{
    ACTCTXA context{};
    context.cbSize = sizeof context;
    context.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.hModule = moduleInstance();
    context.lpResourceName = MAKEINTRESOURCEA(2);
    char path[MAX_PATH] = {};
    GetModuleFileNameA(moduleInstance(), path, MAX_PATH);
    context.lpSource = path;
    context_ = CreateActCtxA(&context);
}

ActivationContext::~ActivationContext()
{
    // CreateActCtx reports failure with this value, not with null.
    if (context_ != INVALID_HANDLE_VALUE)
        ReleaseActCtx(context_);
}

ScopedActivation::ScopedActivation(const ActivationContext& context)
{
    if (context.get() != INVALID_HANDLE_VALUE)
        active_ = ActivateActCtx(context.get(), &cookie_) != FALSE;
    // Follows the activation, so that the common controls the manifest selects are the ones set
    // up.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_BAR_CLASSES |
                                                       ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
}

ScopedActivation::~ScopedActivation()
{
    // Forced: after a fault abandoned the frames above ours, theirs go too.
    if (active_)
        DeactivateActCtx(DEACTIVATE_ACTCTX_FLAG_FORCE_EARLY_DEACTIVATION, cookie_);
}

} // namespace pond::ui
