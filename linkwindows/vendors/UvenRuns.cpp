// Tven: the vendor auto-reconcile and emptying the vendor link file.
#include "linkwindows/vendors/Uven.h"

#include "linkwindows/common/ProgressFeedback.h"
#include "linkwindows/common/RunFeedback.h"
#include "linkwindows/vendors/VendorReconcile.h"
#include "platform/core/ScopeGuard.h"

#include <optional>

namespace pond::links {

void Tven::autoreconcileClick()
{
    ProgressFeedback feedback(progress_);
    // The host vendor grid stays still while the run searches its list.
    vendorModel_.setSuspended(true);
    auto still = onScopeExit([this] { vendorModel_.setSuspended(false); });
    reconcileVendors(dm_, Cdsven_.rows(), feedback);
}

void Tven::deleteallClick()
{
    std::optional<ui::WaitCursor> hourglass;
    deleteAllRecords(dm_.ptrdata, *dm_.katlexvendors, "Are you sure you want to delete all Vendors in this list",
                     [&](bool busy) {
                         if (busy)
                             hourglass.emplace();
                         else
                             hourglass.reset();
                     });
}

} // namespace pond::links
