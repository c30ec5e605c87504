#pragma once
// A company of its own with the data module started on it, rows of every table the push reads
// written in a line each, and the push over it with a recorded update log and a fixed date.
#include "platform/core/Messages.h"
#include "pricepush/rules/PricePush.h"
#include "tests/data/CompanyFixture.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pond::pricepush::test {

#ifndef _WIN32
// Files cannot grow beyond `bytes`, as on a disk that is full, for as long as this lives. (Under Wine
// the reliability suite's small disk shows the same.)
class FullDisk {
public:
    explicit FullDisk(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead of ending the test
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};
#endif

// The update log as a list: the lines of committed batches, and those still pending.
class RecordedLog final : public ChangeLog {
public:
    void AddLogfile(const std::string& line) override
    {
        if (failAtLine && pending.size() + committedLines.size() + 1 == failAtLine)
            throw Error("The update log cannot be written");
        pending.push_back(line);
    }
    void prepareCommit() override
    {
        if (++commits == failAtCommit)
            throw Error("The update log's journal cannot be written");
    }
    void fieldChanged(const HostRow& row, const std::string& field, const db::Value& oldValue,
                      const db::Value& newValue) override
    {
        pendingChanges.push_back(row.table + " " + row.itemcode + (row.supplier.empty() ? "" : "/" + row.supplier) +
                                 " " + field + " " + text(oldValue) + " -> " + text(newValue));
    }
    void rowCreated(const HostRow& row) override
    {
        pendingChanges.push_back(row.table + " " + row.itemcode + (row.supplier.empty() ? "" : "/" + row.supplier) +
                                 " created");
    }
    void committed() override
    {
        committedLines.insert(committedLines.end(), pending.begin(), pending.end());
        changes.insert(changes.end(), pendingChanges.begin(), pendingChanges.end());
        pending.clear();
        pendingChanges.clear();
    }
    void rolledBack() override
    {
        pending.clear();
        pendingChanges.clear();
    }

    static std::string text(const db::Value& value)
    {
        if (const double* number = std::get_if<double>(&value)) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%g", *number);
            return buffer;
        }
        if (const std::string* string = std::get_if<std::string>(&value))
            return *string;
        if (const std::int64_t* integer = std::get_if<std::int64_t>(&value))
            return std::to_string(*integer);
        return "null";
    }

    std::vector<std::string> committedLines, pending;
    // The host fields changed and the rows created, as "table key field old -> new" or "table key created".
    std::vector<std::string> changes, pendingChanges;
    std::size_t failAtLine = 0; // the line, counted from 1, that cannot be written
    int failAtCommit = 0;       // the commit, counted from 1, whose journal cannot be written
    int commits = 0;            // the commits begun (prepared)
};

class Notes final : public Messages {
public:
    void note(const std::string& text) override { notes.push_back(text); }
    void error(const std::string& text) override { errors.push_back(text); }
    bool confirm(const std::string&) override { return false; }
    std::vector<std::string> notes, errors;
};

using Values = std::map<std::string, std::string>; // field name -> text

class PushTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        company = std::make_unique<data::test::Company>(folder.path());
        data::test::placeCompanyStores(*company);
        dm = &data::CreateDMKATLEX(company->environment(aliases));
        setShortDateFormat("mm/dd/yyyy");
    }
    void TearDown() override
    {
        data::FreeDMKATLEX();
        data::test::releaseCompanyStores();
    }

    // The data module's environment for a company folder laid down like `company`'s.
    data::DataModuleEnvironment environmentOf(const std::string& location)
    {
        return {location, location + "System", &aliases, [](std::string_view, std::string_view) {}};
    }

    PushEnvironment environment()
    {
        PushEnvironment environment;
        environment.systemFolder = folder.path("System");
        environment.today = [] { return Date{2004, 3, 5}; };
        environment.currency = [](double value) {
            char text[64];
            std::snprintf(text, sizeof text, "$%.2f", value);
            return std::string(text);
        };
        environment.log = [this]() -> ChangeLog& {
            if (!log)
                log = std::make_unique<RecordedLog>();
            return *log;
        };
        environment.existingLog = [this] { return log.get(); };
        return environment;
    }

    // A push with the three choices (UpdateRG, ItemPrice, RGVendor), its datasets open.
    std::unique_ptr<PricePush> push(int updateRG, int itemPrice, int vendorPrice, bool updateMode = false)
    {
        static const char* const methods[] = {"Dont Update Cost",    "Update Most Recent Cost", "Update User Field 3",
                                              "Update User Field 4", "Update User Field 5",     "Update User Field 6"};
        auto result = std::make_unique<PricePush>(*dm, environment());
        result->UpdateMode = updateMode;
        result->choices = {updateRG, itemPrice, vendorPrice, methods[updateRG]};
        result->openDatasets();
        return result;
    }

    std::vector<std::string> run(PricePush& push)
    {
        Notes notes;
        ScopedMessages scope(notes);
        push.GetDataFile();
        return notes.notes;
    }

    static void write(db::Table& table, const Values& values)
    {
        table.open();
        table.append();
        for (const auto& [name, text] : values)
            table.field(name).setString(text);
        table.post();
    }
    void selection(const Values& values) { write(*dm->TRImport, values); }
    void item(const Values& values) { write(*dm->updateitems, values); }
    void supplierRow(const Values& values) { write(*dm->venitm, values); }
    void itemClass(const std::string& name) { write(*dm->icclass, {{"class", name}}); }
    void link(const std::string& katlexcode, const std::string& itemcode)
    {
        data::addok = true;
        write(*dm->katlex, {{"katlexcode", katlexcode}, {"itemcode", itemcode}});
        data::addok = false;
    }
    void vendorLink(const std::string& manufacturer, const std::string& vendor)
    {
        data::addok = data::AutoRec = true;
        write(*dm->katlexvendors, {{"altven1", manufacturer}, {"TSvendor", vendor}, {"katlexven", manufacturer}});
        data::addok = data::AutoRec = false;
    }

    // Every row of a table, in its first index's order, as "field=value" over the given fields.
    std::vector<std::string> rows(const std::string& tableName, const std::vector<std::string>& fields)
    {
        db::Database& database = tableName == "TRImport" || tableName == "KATLEX" ? dm->ptrdata : dm->PTSDATA;
        db::Table table(database, tableName);
        table.open();
        std::vector<std::string> result;
        for (; !table.eof(); table.next()) {
            std::string row;
            for (const std::string& name : fields)
                row += (row.empty() ? "" : " ") + name + "=" + table.field(name).asString();
            result.push_back(row);
        }
        return result;
    }

    data::test::TempFolder folder;
    db::MemoryAliasStore aliases;
    std::unique_ptr<data::test::Company> company;
    data::TDMKATLEX* dm = nullptr;
    std::unique_ptr<RecordedLog> log;
};

} // namespace pond::pricepush::test
