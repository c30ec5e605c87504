#pragma once
// Synthetic price catalogs for the stand-in catalog applications: made-up manufacturers, items and
// prices, the same for every run.
#include <cstddef>
#include <string>

namespace pond::tools {

enum class Trade { Electrical, Plumbing, HVAC };

// The catalog file: a header line naming the columns (the names the catalog link sends), then one item
// per line, every field followed by a TAB (the last one too), every line ended by CR LF. UPCs are unique within a trade.
std::string generateCatalog(Trade trade, std::size_t items);

inline constexpr std::size_t kDemoCatalogItems = 3000;

} // namespace pond::tools
