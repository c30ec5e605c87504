/*
 * Each test gets a fresh temporary folder, a company inside it, and the data module opened on that
 * company's tables. The add methods append and post rows through the module's own tables, so the
 * code under test meets them as stored rows, and links() reads the outcome back as plain strings.
 * Writes depend on the global flags data::addok and data::AutoRec, which the adders raise just
 * around the fields that need them and lower again for the code under test.
 */
#pragma once
// A company of its own with the data module started on it, and writers for the rows the link
// windows work on: link rows with their catalog rows, host items, supplier items, vendor links.
#include "tests/data/CompanyFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pond::links::test {

// A row given with only two values has an empty itemcode, which is how a test writes a link row
// not yet linked.
struct LinkRow {
    std::string katlexcode, altcode1, itemcode = {};
};

struct SupplierRow {
    std::string itemcode, supplier, suppliersitemcode;
};

class LinkFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::make_unique<data::test::TempFolder>();
        company = std::make_unique<data::test::Company>(folder->path());
        data::test::placeCompanyStores(*company);
        // The module is created on the company's environment, so the stores have to be placed
        // first; dm only points at it, and FreeDMKATLEX ends its life.
        dm = &data::CreateDMKATLEX(company->environment(aliases));
        for (db::Table* table : {dm->katlex.get(), dm->items.get(), dm->venitm.get(), dm->katlexvendors.get(),
                                 dm->TRImportlu.get(), dm->TRImport.get()})
            table->open();
    }
    void TearDown() override
    {
        // Reverse of SetUp: the module goes while the company it was created on still exists, and
        // the folder goes last because the company lives in its path.
        data::FreeDMKATLEX();
        data::test::releaseCompanyStores();
        company.reset();
        folder.reset();
    }

    // Link rows as the capture leaves them, each with its catalog row.
    void addLinks(const std::vector<LinkRow>& rows)
    {
        data::addok = true;
        for (const LinkRow& row : rows) {
            dm->katlex->append();
            dm->katlex->field("katlexcode").setString(row.katlexcode);
            dm->katlex->field("altcode1").setString(row.altcode1);
            dm->katlex->field("itemcode").setString(row.itemcode);
            dm->katlex->post();
            // The catalog row repeats the link row's two codes, UPC from katlexcode and CatNum
            // from altcode1, so that the pair can be found from either table.
            dm->TRImport->append();
            dm->TRImport->field("UPC").setString(row.katlexcode);
            dm->TRImport->field("CatNum").setString(row.altcode1);
            dm->TRImport->post();
        }
        data::addok = false;
        // Appending leaves the cursor on the last new row; a test starts from the first one
        // instead.
        dm->katlex->first();
    }

    void addItems(const std::vector<std::string>& codes)
    {
        for (const std::string& code : codes) {
            dm->items->append();
            dm->items->field("itemcode").setString(code);
            for (const char* required : {"usestandardcost", "taxable", "l1", "l2", "nonstockitem"})
                dm->items->field(required).setBoolean(false);
            dm->items->post();
        }
    }

    void addSupplierItems(const std::vector<SupplierRow>& rows)
    {
        for (const SupplierRow& row : rows) {
            dm->venitm->append();
            dm->venitm->field("itemcode").setString(row.itemcode);
            dm->venitm->field("supplier").setString(row.supplier);
            dm->venitm->field("suppliersitemcode").setString(row.suppliersitemcode);
            dm->venitm->field("preferred").setBoolean(false);
            dm->venitm->post();
        }
    }

    // A manufacturer code and its host vendor as stored (the automatic runs store it unchecked).
    void addVendorLink(const std::string& manufacturer, const std::string& vendor)
    {
        data::addok = true;
        dm->katlexvendors->append();
        dm->katlexvendors->field("altven1").setString(manufacturer);
        dm->katlexvendors->field("katlexven").setString("Mfr " + manufacturer);
        // The flags change over here: the manufacturer fields are set under addok, TSvendor under
        // AutoRec alone.
        data::addok = false;
        data::AutoRec = true;
        dm->katlexvendors->field("TSvendor").setString(vendor);
        data::AutoRec = false;
        dm->katlexvendors->post();
    }

    // "UPC=itemcode" of every link row, in UPC order.
    std::vector<std::string> links()
    {
        db::Table& katlex = *dm->katlex;
        // A row still being edited or inserted is dropped, so the result shows posted rows only.
        if (katlex.state() != db::TableState::Browse)
            katlex.cancel();
        katlex.refresh();
        std::vector<std::string> rows;
        for (katlex.first(); !katlex.eof(); katlex.next())
            rows.push_back(katlex.field("katlexcode").asString() + "=" + katlex.field("itemcode").asString());
        return rows;
    }

    std::unique_ptr<data::test::TempFolder> folder;
    db::MemoryAliasStore aliases;
    std::unique_ptr<data::test::Company> company;
    data::TDMKATLEX* dm = nullptr;
};

} // namespace pond::links::test
