#pragma once
// A company of its own with the data module started on it, and the selection table and link files
// read back as text, for the import and capture tests.
#include "link/Capture.h"
#include "link/SelectionImport.h"
#include "tests/data/CompanyFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pond::link::test {

class LinkStore : public ::testing::Test {
protected:
    void SetUp() override { startCompany(folder.path()); }
    void TearDown() override
    {
        data::FreeDMKATLEX();
        data::test::releaseCompanyStores();
    }

    // A fresh company in `location`, its stores where this test program keeps them (its files, or
    // the server: placeCompanyStores), the data module started on it.
    void startCompany(const std::string& location)
    {
        if (dm) {
            data::FreeDMKATLEX();
            data::test::releaseCompanyStores();
            dm = nullptr;
        }
        company = std::make_unique<data::test::Company>(location);
        data::test::placeCompanyStores(*company);
        dm = &data::CreateDMKATLEX(company->environment(aliases));
    }
    bool onFiles() const { return dm->ptrdata.location().engine == db::StoreLocation::Engine::SqliteFiles; }

    ImportResult import(const std::string& text) { return importSelection(text, *dm, cLocaleNumber()); }

    // Every row of a dataset in its current order, as "field=value" over its non-empty fields.
    static std::vector<std::string> rowsOf(db::Table& dataset)
    {
        dataset.open();
        dataset.refresh();
        std::vector<std::string> rows;
        for (dataset.first(); !dataset.eof(); dataset.next()) {
            std::string row;
            for (const auto& field : dataset.fields())
                if (!field->isNull())
                    row += (row.empty() ? "" : " ") + field->name() + "=" + field->asString();
            rows.push_back(row);
        }
        return rows;
    }

    // Counts what a grid over a dataset would be told to repaint.
    struct Repaints : db::TableObserver {
        explicit Repaints(db::Table& table) : table(table) { table.addObserver(*this); }
        ~Repaints() { table.removeObserver(*this); }
        void tableChanged(db::Table&, db::TableChange) override { ++count; }
        db::Table& table;
        int count = 0;
    };

    data::test::TempFolder folder;
    db::MemoryAliasStore aliases;
    std::unique_ptr<data::test::Company> company;
    data::TDMKATLEX* dm = nullptr;
};

} // namespace pond::link::test
