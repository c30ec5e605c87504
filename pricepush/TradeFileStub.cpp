// Placeholder until the trade file lands.
#include "pricepush/TradeFile.h"

#include "platform/core/Errors.h"

namespace pond::pricepush {

std::string tradeFilePath(const std::string& systemFolder) { return systemFolder + "\\TRADE.DAT"; }
std::string workingCopyPath(const std::string& systemFolder) { return systemFolder + "\\PDTRADE.DAT"; }
// Raises instead of returning, so a caller cannot go on with an earlier PDTRADE.DAT as if it had
// just been written.
void ReadTradeDat(const std::string&) { throw Error("The trade file reader is not built yet"); }
WorkingCopy::WorkingCopy(const std::string&) { throw Error("The trade file reader is not built yet"); }
WorkingCopy::~WorkingCopy() = default;
std::int64_t WorkingCopy::lineCount() { return 0; }
bool WorkingCopy::next(TItmRec&) { return false; }
// Leaves the catalog as it is, the same outcome as for a line whose UPC has no row.
void UpdateTRImport(const TItmRec&, db::Table&) {}

} // namespace pond::pricepush
