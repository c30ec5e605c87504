#include "DbFixture.h"

#include "platform/db/sqlite/DataFile.h"
#include "platform/db/sqlite/PageCache.h"

#include <sqlite3.h>

#include <numeric>

using namespace pond::db;
using pond::db::fixture::DbTest;

namespace {

constexpr std::int64_t MiB = PageCacheBudget::mebibyte;

std::int64_t cacheSizePragma(DataFile& file) {
    sqlite::Statement pragma(file.connection(), "PRAGMA " + sqlite::quoted(file.schema()) + ".cache_size");
    sqlite::ResetOnExit reset(pragma);
    return pragma.step() ? pragma.columnInt(0) : 0;
}

} // namespace

// Each file gets its size with room to grow up to the cap; the files of a folder that want more than
// its budget share it, the small ones keeping what they want; folders together stay within the
// process's ceiling.
TEST(PageCache, EachFileGetsItsSizeWithRoomToGrowWithinTheCapAndTheBudgetsOfItsFolderAndTheProcess) {
    struct Case {
        const char* what;
        std::vector<std::vector<std::int64_t>> bytes;
        std::vector<std::vector<std::int64_t>> kib;
    };
    const Case cases[] = {
        {"no files", {}, {}},
        {"an empty file gets the room to grow", {{0}}, {{4 * 1024}}},
        {"a small file", {{8 * MiB}}, {{14 * 1024}}},
        {"a large file is capped", {{100 * MiB}}, {{128 * 1024}}},
        {"two files that fit together", {{40 * MiB, 40 * MiB}}, {{54 * 1024, 54 * 1024}}},
        {"the small file keeps its want, the large ones share the rest of the folder's budget",
         {{88 * MiB, 100 * MiB, 1 * MiB}},
         {{95616, 95616, 5376}}},
        {"a link file keeps its whole cache beside a folder of large host files",
         {{88 * MiB}, {230 * MiB, 116 * MiB}},
         {{114 * 1024}, {96 * 1024, 96 * 1024}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pageCacheKiB(c.bytes), c.kib);
    }
    const auto crowded = pageCacheKiB(std::vector<std::vector<std::int64_t>>(3, {200 * MiB, 200 * MiB}));
    std::vector<std::int64_t> all;
    for (const auto& folder : crowded)
        all.insert(all.end(), folder.begin(), folder.end());
    EXPECT_LE(std::accumulate(all.begin(), all.end(), std::int64_t{0}) * 1024, PageCacheBudget::total);
    EXPECT_GE(*std::min_element(all.begin(), all.end()), PageCacheBudget::total / 6 / 1024 - 1)
        << "the process's ceiling is shared out evenly";
}

// The pragma names each file's own schema on the folder's one connection, and a file grown by
// another program gets its larger cache when the next run begins.
TEST_F(DbTest, EveryFileOfAFolderHasThePageCacheOfItsOwnSize) {
    Table links(database, "TRImport");
    Table sample(database, "Sample");
    links.open();
    sample.open();
    auto& linkFile = dynamic_cast<DataFile&>(*database.storeOf(database.dictionary().table("TRImport")));
    auto& sampleFile = dynamic_cast<DataFile&>(*database.storeOf(database.dictionary().table("Sample")));
    ASSERT_NE(linkFile.schema(), sampleFile.schema());
    auto expected = [&] {
        return pageCacheKiB({{static_cast<std::int64_t>(std::filesystem::file_size(folder.path() / "links.sqlite")),
                              static_cast<std::int64_t>(std::filesystem::file_size(folder.path() / "sample.sqlite"))}})
            .front();
    };
    {
        LongRun sized(database, LongRun::Reading); // the tables laid down since the files were opened
        EXPECT_EQ(cacheSizePragma(linkFile), -expected()[0]);
        EXPECT_EQ(cacheSizePragma(sampleFile), -expected()[1]);
    }

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((folder.path() / "sample.sqlite").string().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other,
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60000) "
                           "INSERT INTO Sample (name, price) SELECT printf('R%011d', i), i FROM n",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    const std::int64_t before = cacheSizePragma(sampleFile);
    LongRun run(database, LongRun::Reading);
    EXPECT_EQ(cacheSizePragma(linkFile), -expected()[0]);
    EXPECT_EQ(cacheSizePragma(sampleFile), -expected()[1]);
    EXPECT_LT(cacheSizePragma(sampleFile), before) << "the grown file's cache grew";
}
