/*
 * Connects a database to its dictionary and stores, and spreads one nested run over every store it
 * has used. Connecting settles the folders and the place of the rows, then loads the dictionary;
 * storeOf opens stores on demand and lists them in stores_. That list and the depth count
 * runDepth_ are what beginning, committing and rolling back work on, so a store opened in mid-run
 * has to join the run. LongRun is the scope object that pairs each begin with exactly one end.
 */
#include "platform/db/Database.h"

#include "platform/core/Errors.h"
#include "platform/core/Paths.h"
#include "platform/core/Text.h"
#include "platform/db/StoreLocations.h"
#include "platform/db/Table.h"

#include <algorithm>
#include <map>

namespace pond::db {

// The session is kept by pointer and read again at each connect, so it must outlive the database.
Database::Database(const Session& session, std::string name) : session_(&session), name_(std::move(name)) {}

Database::Database(AliasFolders folders) : folders_(std::move(folders)), locationGiven_(true) {}

Database::Database(AliasFolders folders, StoreLocation rows)
    : folders_(std::move(folders)), location_(std::move(rows)), locationGiven_(true) {}

Database::~Database() { disconnect(); }

void Database::connect() {
    if (connected())
        return;
    if (session_)
        folders_ = session_->folders(name_);
    if (!locationGiven_)
        location_ = installationStores().locationOf(name_);
    // Loaded last because a filled dictionary_ is what counts as connected: if any step throws,
    // the next connect starts over.
    dictionary_ = Dictionary::load(folders_.dictionaryFolder);
}

void Database::disconnect() {
    // Ends only because closing a table takes it out of openTables_ through detach; a close that
    // left it there would loop forever.
    while (!openTables_.empty())
        (*openTables_.begin())->close();
    dictionary_.reset();
    // During a run the stores stay listed, since the run's end must still reach them to commit or
    // roll back.
    if (runDepth_ == 0)
        stores_.clear();
}

const Dictionary& Database::dictionary() {
    connect();
    return *dictionary_;
}

std::shared_ptr<Store> Database::storeOf(const TableDef& table, bool mustExist) {
    std::shared_ptr<Store> store;
    if (location_.engine == StoreLocation::Engine::Odbc) {
        store = openServerStore(location_);
    } else {
        std::error_code error;
        if (!std::filesystem::is_directory(folders_.dataFolder, error))
            throw Error("Data folder " + ansiText(folders_.dataFolder) + " of table " + table.name + " does not exist",
                        ErrorKind::missing);
        auto path = folders_.dataFolder / table.file;
        if (mustExist && !std::filesystem::exists(path, error))
            throw Error("Data folder " + ansiText(folders_.dataFolder) + " has no file " + table.file + " for table " +
                            table.name,
                        ErrorKind::missing);
        store = openSqliteStore(path);
    }
    if (std::find(stores_.begin(), stores_.end(), store) == stores_.end()) {
        // Begun before it is listed: if beginRun throws, the run's end won't commit a store that
        // never began.
        if (runDepth_ > 0)
            store->beginRun(readingRun_);
        stores_.push_back(store);
    }
    return store;
}

bool Database::uses(const Store& store) const {
    return std::any_of(stores_.begin(), stores_.end(), [&](const auto& held) { return held.get() == &store; });
}

void Database::createTable(std::string_view tableName) {
    const TableDef& table = dictionary().table(tableName);
    storeOf(table)->createTable(table);
}

void Database::beginRun(bool reading) {
    if (runDepth_ > 0) {
        ++runDepth_;
        return;
    }
    // The outermost run's kind holds for nested runs and for stores that join later.
    readingRun_ = reading;
    std::size_t begun = 0;
    try {
        for (; begun < stores_.size(); ++begun)
            stores_[begun]->beginRun(reading);
    } catch (...) {
        // A store that could not begin (another program holds its lock) ends the run before it
        // starts: the stores begun are ended again, and the next run starts afresh.
        for (std::size_t i = 0; i < begun; ++i)
            stores_[i]->endRun();
        throw;
    }
    runDepth_ = 1;
}

bool Database::endRun(bool reportFailure) {
    if (runDepth_ == 0 || --runDepth_ > 0)
        return false;
    std::exception_ptr failure;
    // A failed commit doesn't stop the loop, so every store's run is ended; the first error is the
    // one kept.
    for (auto& store : stores_) {
        try {
            store->commitRun();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure && reportFailure)
        std::rethrow_exception(failure);
    // A store shared with another database may still be in that one's run, and then nothing is
    // committed yet.
    return !failure && std::none_of(stores_.begin(), stores_.end(), [](const auto& store) { return store->inRun(); });
}

void Database::rollbackRun() noexcept {
    if (runDepth_ == 0)
        return;
    if (--runDepth_ > 0)
        return;
    for (auto& store : stores_)
        store->rollbackRun();
}

bool Database::runUndone() const {
    return runDepth_ > 0 && std::any_of(stores_.begin(), stores_.end(), [](const auto& store) { return store->undone(); });
}

LongRun::LongRun(Database& database, Kind kind) : database_(database) { database_.beginRun(kind == Reading); }

LongRun::~LongRun() { rollback(); }

bool LongRun::commit() {
    if (finished_)
        return false;
    // Set before endRun, which lowers the depth even when it throws; the destructor must not count
    // the same run down twice.
    finished_ = true;
    return database_.endRun(true);
}

void LongRun::commitQuietly() noexcept {
    if (finished_)
        return;
    finished_ = true;
    try {
        database_.endRun(false);
    } catch (...) {
        // the error that ended the run is the one to report
    }
}

void LongRun::rollback() noexcept {
    if (finished_)
        return;
    finished_ = true;
    database_.rollbackRun();
}

} // namespace pond::db
