#include "linkwindows/vendors/VendorReconcile.h"

#include "data/Supplier.h"
#include "platform/core/Errors.h"

namespace pond::links {

VendorReconcileCounts reconcileVendors(data::TDMKATLEX& dm, const std::vector<VendorMatcher::Vendor>& vendors,
                                       RunFeedback& feedback)
{
    if (!dm.katlexvendors)
        throw Error("The vendor link file is not open");
    db::Table& links = *dm.katlexvendors;
    links.open();
    const VendorMatcher matcher(vendors);
    VendorReconcileCounts counts;

    FeedbackScope progress(feedback, links.recordCount());
    db::ControlsDisabled quiet(links);
    AutoReconciling reconciling;
    // Committed also when an error ends the walk, on purpose: the rows linked before stay linked.
    db::LongRun run(dm.ptrdata);
    db::Field& vendorCode = links.field("TSvendor");
    db::Field& manufacturer = links.field("katlexven");
    run.commitAlsoOnError([&] {
        for (links.first(); !links.eof(); links.next()) {
            progress.step();
            if (!vendorCode.asString().empty())
                continue;
            const std::string name = manufacturer.asString();
            // Every name begins with the empty text: a manufacturer without a name is left alone
            // rather than given the first vendor of the list.
            if (data::trimmed(name).empty())
                continue;
            const VendorMatcher::Vendor* vendor = matcher.byCode(data::Formatsupplier(name));
            std::int64_t* tally = &counts.byCode;
            if (!vendor) {
                vendor = matcher.byNamePrefix(name);
                tally = &counts.byName;
            }
            if (!vendor)
                continue;
            links.edit();
            vendorCode.setString(vendor->VENDOR);
            links.post();
            ++*tally;
        }
    });
    progress.done();
    return counts;
}

} // namespace pond::links
