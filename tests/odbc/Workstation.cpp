// odbc_workstation DICTIONARY CONNECTION link|push COUNT: one workstation of the two-workstation
// test, working on the company's tables on the server through the datasets, as the add-on does:
//   link  gives each catalog row K-i its item code ITEM-i and adds a selection row A-i;
//   push  writes each host item ITEM-i's most recent cost and marks catalog row K-i as pushed
//         (altcode1), so both workstations write the same rows, each its own fields.
// Both work in runs of 50 rows, as the add-on's long runs commit in batches. Prints the seconds it
// took; exits 1 with the error on failure.
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/db/odbc/OdbcStore.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace pond::db;

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: odbc_workstation DICTIONARY CONNECTION link|push COUNT\n");
        return 2;
    }
    const std::string folder = argv[1], role = argv[3];
    const long count = std::atol(argv[4]);
    constexpr long kBatch = 50;
    try {
        odbc::useServerBackend();
        Database database(AliasFolders{folder, folder}, StoreLocation(StoreLocation::Engine::Odbc, argv[2]));
        Table links(database, "KATLEX");
        links.setIndexFieldNames("katlexcode");
        links.open();
        Table selection(database, "TRImport");
        Table items(database, "itmmastr");
        items.setIndexFieldNames("itemcode");
        if (role == "link")
            selection.open();
        else
            items.open();
        auto start = std::chrono::steady_clock::now();
        for (long first = 0; first < count; first += kBatch) {
            LongRun run(database);
            for (long i = first; i < first + kBatch && i < count; ++i) {
                const std::string n = std::to_string(i);
                links.setKey();
                links.field("katlexcode").setString("K-" + n);
                if (!links.gotoKey())
                    throw pond::Error("catalog row K-" + n + " is missing");
                links.edit();
                if (role == "link") {
                    links.field("itemcode").setString("ITEM-" + n);
                    links.post();
                    selection.append();
                    selection.field("UPC").setString("A-" + n);
                    selection.field("MfrName").setString("workstation");
                    selection.post();
                } else {
                    links.field("altcode1").setString("PUSH-" + n);
                    links.post();
                    items.setKey();
                    items.field("itemcode").setString("ITEM-" + n);
                    if (!items.gotoKey())
                        throw pond::Error("item ITEM-" + n + " is missing");
                    items.edit();
                    items.field("mostrecentcost").setFloat(static_cast<double>(i) + 0.5);
                    items.post();
                }
            }
            run.commit();
        }
        std::printf("%s %ld rows in %.3f s\n", role.c_str(), count,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s workstation: %s\n", role.c_str(), error.what());
        return 1;
    }
    return 0;
}
