#pragma once
// Capture of the selection table into the link files: every catalog item of TRImport gets an item
// link row in KATLEX and every manufacturer a vendor link row in traven, for the user to link to a
// host item code and a host vendor later. Only missing rows are added; an existing link row is
// never changed. The link files' insert guards let rows in only while `data::addok` is set, which
// the capture does for the length of each walk and clears at its end, also after an error.
//
// Each walk's rows are added by statements of many rows (Table::addMissingFrom) where that ends
// exactly as the walk's look-ups and posts would: the link file's rules the data module's own, a
// store that has such a statement. Otherwise, and when the statement fails without the store undoing
// the run, the rows are walked and posted one by one, which stops at the row that fails.
//
//     Capture capture(*DMKATLEX, [] { pumpPendingMessages(); });
//     capture.run(); // SaveItems, then AddVendor; an error in SaveItems skips AddVendor
#include "data/DataModule.h"
#include "link/Upc.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace pond::link {

// Lets pending window messages be processed (the main window's message pump); empty in tests.
using MessagePump = std::function<void()>;

class Capture {
public:
    explicit Capture(data::TDMKATLEX& dm, MessagePump processMessages = {});

    // SaveItems, then AddVendor. Errors propagate: rows added before stay, addok is cleared.
    void run();

    // An item link row for every TRImport row, walked in UPC order. Lets pending messages be
    // processed before the walk and after it.
    void SaveItems();
    // A vendor link row for every manufacturer name of TRImport, walked in UPC order, with the
    // manufacturer code of the first UPC that carries the name. Leaves katlexven the order of the
    // vendor link file.
    void AddVendor();

    // Adds the item link row of `upc` unless KATLEX holds one: katlexcode, altcode1 (the catalog
    // number) and altcode3 (the description), each cut to its field.
    void TryAddItem(std::string_view upc, std::string_view venitem, std::string_view desc);
    // Adds the vendor link row of the manufacturer name `ven` (its first 10 characters) unless
    // traven holds one: katlexven and altven1 (the manufacturer code).
    void TryAddVendor(std::string_view ven, std::string_view mfrno);

private:
    // Hands `add` the values of `columns` of every TRImport row in UPC order, inside one transaction
    // of the private store, with addok set and the controls of TRImport and the `written` datasets
    // disabled. `started` runs inside the transaction before the first row; when it returns true it
    // has done the walk's work already, and no row is handed over.
    void walkSelection(std::initializer_list<db::Table*> written, std::initializer_list<const char*> columns,
                       const std::function<bool(const db::LongRun& run)>& started,
                       const std::function<void(const std::vector<db::Value>&)>& add);
    // A link file field filled from a TRImport field, cut to `length` characters.
    struct CopiedColumn {
        const char* selectionField;
        const char* linkField;
        int length;
    };
    // Adds the link rows of every TRImport row to `linkFile` by statements of many rows, looked up by the
    // first of `columns`, where that ends as the walk's posts would; false, having added nothing,
    // where the posts must do it (see the .cpp).
    bool addedAtOnce(const db::LongRun& run, db::Table& linkFile, const std::vector<CopiedColumn>& columns);
    // The item link row of `upc`, added without a look-up.
    void addItem(std::string_view upc, std::string_view venitem, std::string_view desc);

    data::TDMKATLEX& dm_;
    MessagePump processMessages_;
};

} // namespace pond::link
