#pragma once
// The catalog's UPC, "MMMMMM-IIIII": a manufacturer code of six characters, a separator, an item
// code of five. The capture, the item link runs and the price push all take it apart by position,
// so this is the one place its layout is written.
#include <string>
#include <string_view>

namespace pond::link {

// The manufacturer code of a UPC: its first six characters (all of it when shorter).
inline std::string getVenitemcode(std::string_view upc) { return std::string(upc.substr(0, 6)); }

// The catalog's item code of a UPC: the five characters from the eighth on; fewer when the UPC is
// shorter, none when it has no eighth.
inline std::string getitemcode(std::string_view upc)
{
    return upc.size() < 8 ? std::string() : std::string(upc.substr(7, 5));
}

} // namespace pond::link
