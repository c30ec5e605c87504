#pragma once
// The demo company's host data: the item classes, the PO/IV items, the AP vendors and the supplier
// items of an invented electrical, plumbing and HVAC contractor. Every name, address, phone number
// and catalog number is made up. The rows come from a fixed seed, so every installation on every
// machine holds the same company.
#include "platform/db/Database.h"

#include <cstddef>
#include <string>
#include <vector>

namespace pond::tools {

struct DemoItemClass {
    std::string code; // icclass.class
    std::string description;
    std::string revenueAccount, costAccount, stockAccount;
};

struct DemoItem {
    std::string code; // itmmastr.itemcode
    std::string description;
    std::string itemClass;
    std::string unit;  // stocking and purchasing unit
    double cost = 0;   // most recent and standard cost
    double quantityOnHand = 0;
    std::string binLocation;
    bool nonStock = false;
};

struct DemoVendor {
    std::string code; // as the host stores it: right-aligned in ten characters when numeric
    std::string name;
    std::string street, city, state, zip, phone, fax, contact;
    double discountPercent = 0;
};

struct DemoSupplierItem {
    std::string itemCode;
    std::string supplier;      // the vendor's stored code
    std::string catalogNumber; // the supplier's own item code
    double price = 0;          // the most recent price
    bool preferred = false;
};

struct DemoCompany {
    std::vector<DemoItemClass> classes;
    std::vector<DemoItem> items;
    std::vector<DemoVendor> vendors;
    std::vector<DemoSupplierItem> supplierItems;
};

inline constexpr std::size_t kDemoVendors = 320;
inline constexpr std::size_t kMostDemoVendors = 1000;

// Every item of the demo's product families (about three thousand) and `vendors` AP vendors:
// distributors of each trade, general suppliers and service vendors. Raises pond::Error for more
// than kMostDemoVendors.
DemoCompany generateDemoCompany(std::size_t vendors = kDemoVendors);

// Appends the rows to empty host tables: icclass, itmmastr and icsuppitms in `inventory`,
// MASTER_APM_R9 in `payables`; each database's rows in one long run. Raises pond::Error naming what
// could not be written.
void writeDemoCompany(const DemoCompany& company, db::Database& inventory, db::Database& payables);

} // namespace pond::tools
