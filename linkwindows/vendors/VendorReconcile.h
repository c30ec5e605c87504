#pragma once
// The vendor auto-reconcile: every vendor link row without a host vendor is given one, first the
// host vendor whose code is the manufacturer's name, else the first host vendor (in code order)
// whose name begins with the manufacturer's name, case ignored. The run writes with AutoRec set, so
// the existence and duplicate checks of the vendor code are not made: one host vendor may be given
// to several manufacturers.
#include "data/DataModule.h"
#include "linkwindows/common/RunFeedback.h"
#include "linkwindows/vendors/VendorMatcher.h"

#include <cstdint>
#include <vector>

namespace pond::links {

struct VendorReconcileCounts {
    std::int64_t byCode = 0;
    std::int64_t byName = 0;
};

// Walks katlexvendors from its first row to its last in its current order, in one long run of the
// private store, its grid kept from repainting until the end. `vendors` is the host vendor list in
// code order. An error while a row is written ends the run at that row and is raised; the rows
// linked before stay linked.
VendorReconcileCounts reconcileVendors(data::TDMKATLEX& dm, const std::vector<VendorMatcher::Vendor>& vendors,
                                       RunFeedback& feedback);

} // namespace pond::links
