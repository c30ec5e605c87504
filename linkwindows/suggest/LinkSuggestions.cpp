#include "linkwindows/suggest/LinkSuggestions.h"

#include "data/Supplier.h"
#include "platform/core/Text.h"

namespace pond::links {

namespace {

std::string rejectionKey(std::string_view catalogCode, std::string_view suggestedCode)
{
    return lowerCase(data::hostKey(catalogCode)) + '\n' + lowerCase(data::hostKey(suggestedCode));
}

} // namespace

void SuggestionRejections::reject(SuggestionKind kind, std::string_view catalogCode, std::string_view suggestedCode)
{
    pairs_.emplace(static_cast<int>(kind), rejectionKey(catalogCode, suggestedCode));
}

bool SuggestionRejections::rejected(SuggestionKind kind, std::string_view catalogCode,
                                    std::string_view suggestedCode) const
{
    return pairs_.count({static_cast<int>(kind), rejectionKey(catalogCode, suggestedCode)}) != 0;
}

SuggestionRun suggestItemLinks(data::TDMKATLEX&, const SuggestionRejections&, RunFeedback& feedback,
                               const SuggestionOptions&)
{
    FeedbackScope progress(feedback, 0);
    progress.done();
    return {};
}

SuggestionRun suggestVendorLinks(data::TDMKATLEX&, const std::vector<data::TClientDataSet::Row>&,
                                 const SuggestionRejections&, RunFeedback& feedback, const SuggestionOptions&)
{
    FeedbackScope progress(feedback, 0);
    progress.done();
    return {};
}

SuggestionRun suggestItems(const ItemSuggestionInput&, const SuggestionRejections&, RunFeedback& feedback,
                           const SuggestionOptions&)
{
    FeedbackScope progress(feedback, 0);
    progress.done();
    return {};
}

SuggestionRun suggestVendors(const VendorSuggestionInput&, const SuggestionRejections&, RunFeedback& feedback,
                             const SuggestionOptions&)
{
    FeedbackScope progress(feedback, 0);
    progress.done();
    return {};
}

} // namespace pond::links
