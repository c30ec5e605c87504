// The ODBC layer against the project's PostgreSQL server: values cross unchanged in both
// directions, errors keep the server's state, the fold agrees with the client's letter-case rule,
// and a dropped connection is told apart from other failures.
#include "tests/odbc/TestServer.h"

#include "platform/core/Text.h"
#include "platform/db/odbc/ServerSchema.h"

#include <cmath>

namespace pond::db::odbc {
namespace {

using testing::ServerSchemaFixture;
using testing::testConnectionString;

// Runs statements through the fixture's admin connection and checks what the server hands back as
// values, as failures or as a fold result. The fixture adds a committed sample table with one
// column per type under test to the base's fresh schema. The value tests write through bound
// parameters, commit, and read back with a second statement, so each value makes the whole round
// trip. The last test opens a connection of its own, because it has that session ended while admin
// must live on to do it and to drop the schema.
class OdbcLayer : public ServerSchemaFixture {
protected:
    void SetUp() override {
        ServerSchemaFixture::SetUp();
        // A skip in the base returns only from the base's SetUp; admin is then still null, so
        // going on would dereference it.
        if (IsSkipped())
            return;
        admin->execute("CREATE TABLE " + schema + ".sample (id integer, name varchar(4096) COLLATE \"C\", "
                       "amount double precision, cost numeric(15,4), flag boolean, day date, moment time(0), big bigint)");
        // Committed here so that a rollback inside a test undoes only that test's work and not the
        // table.
        admin->commit();
    }
};

TEST_F(OdbcLayer, ValuesCrossUnchangedAndParametersNeverBecomeSql) {
    // Some literals are split after an escape because a following letter such as "a" is itself a
    // hex digit: "\xC7a" would be read as one escape too large for a char.
    const std::string cases[] = {
        "plain",
        "\xC7" "a co\xFBte 5 \x80",           // code page letters and the euro sign
        "\x8C" "uvre \x97 \x9F" "t\xE9",       // letters in the 0x80..0x9F block
        "it's '); DROP TABLE sample; --",    // stays a value
        std::string(3000, 'x') + "\xE9",     // longer than one read buffer
    };
    Statement insert(*admin, "INSERT INTO " + schema + ".sample (id, name) VALUES (?, CAST(? AS varchar))");
    for (size_t i = 0; i < std::size(cases); ++i) {
        insert.bind(1, static_cast<std::int64_t>(i));
        insert.bind(2, std::string_view(cases[i]));
        insert.execute();
        // The text holding DROP TABLE must insert one row like the others; had it run as SQL, the
        // later SELECT would find no table.
        EXPECT_EQ(insert.rowsAffected(), 1);
    }
    admin->commit();
    Statement select(*admin, "SELECT name FROM " + schema + ".sample WHERE id = ?");
    for (size_t i = 0; i < std::size(cases); ++i) {
        select.bind(1, static_cast<std::int64_t>(i));
        select.execute();
        ASSERT_TRUE(select.fetch()) << i;
        EXPECT_EQ(std::get<std::string>(select.column(0, Statement::Kind::Text)), cases[i]) << i;
        EXPECT_FALSE(select.fetch());
    }
}

TEST_F(OdbcLayer, NumbersDatesAndEmptyValuesKeepTheirMeaning) {
    Statement insert(*admin, "INSERT INTO " + schema + ".sample (id, amount, cost, flag, day, moment, big) VALUES "
                             "(?, CAST(? AS double precision), CAST(? AS numeric), CAST(? AS boolean), "
                             "CAST(? AS date), CAST(? AS time), CAST(? AS bigint))");
    insert.bind(1, std::int64_t{1});
    // The sum is 0.30000000000000004 as a double, so a path that carried only 15 digits would
    // return 0.3 and fail the exact comparison below.
    insert.bind(2, 0.1 + 0.2);
    insert.bind(3, 12.34567);
    insert.bind(4, std::string_view("true"));
    insert.bind(5, std::string_view("2026-02-28"));
    insert.bind(6, std::string_view("23:59:07"));
    // This is -(2^53 + 1), which no double can hold: a detour through floating point would come
    // back as -9007199254740992.
    insert.bind(7, std::int64_t{-9007199254740993});
    insert.execute();
    insert.bind(1, std::int64_t{2});
    // Parameters 2 to 7 still hold row 1's values, so each one is set to null before the second
    // execute.
    for (int p = 2; p <= 7; ++p)
        insert.bindNull(p);
    insert.execute();
    admin->commit();

    Statement select(*admin, "SELECT amount, cost, flag, day, moment, big FROM " + schema + ".sample ORDER BY id");
    select.execute();
    ASSERT_TRUE(select.fetch());
    EXPECT_EQ(std::get<double>(select.column(0, Statement::Kind::Real)), 0.1 + 0.2);
    EXPECT_EQ(std::get<double>(select.column(1, Statement::Kind::Real)), 12.3457); // numeric(15,4) keeps four places
    EXPECT_EQ(std::get<std::int64_t>(select.column(2, Statement::Kind::Integer)), 1);
    EXPECT_EQ(std::get<std::string>(select.column(3, Statement::Kind::Text)), "2026-02-28");
    EXPECT_EQ(std::get<std::string>(select.column(4, Statement::Kind::Text)), "23:59:07");
    EXPECT_EQ(std::get<std::int64_t>(select.column(5, Statement::Kind::Integer)), -9007199254740993);
    ASSERT_TRUE(select.fetch());
    // The same kinds as row 1 was read with, so null is tried on each conversion; it must arrive
    // as monostate and not as 0 or an empty string.
    const Statement::Kind kinds[] = {Statement::Kind::Real, Statement::Kind::Real, Statement::Kind::Integer,
                                     Statement::Kind::Text, Statement::Kind::Text, Statement::Kind::Integer};
    for (int c = 0; c < 6; ++c)
        EXPECT_TRUE(std::holds_alternative<std::monostate>(select.column(c, kinds[c]))) << c;
    EXPECT_FALSE(select.fetch());
}

TEST_F(OdbcLayer, FailuresCarryTheServersStateAndMessage) {
    admin->execute("CREATE UNIQUE INDEX ON " + schema + ".sample (id)");
    admin->execute("INSERT INTO " + schema + ".sample (id) VALUES (1)");
    // The index and the first row must be committed before the loop: its rollbacks would otherwise
    // remove them, and the second insert of id 1 would succeed.
    admin->commit();
    struct Case {
        std::string sql;
        const char* state;
        const char* words; // in the message
        ErrorKind kind;    // what callers decide by
    } cases[] = {
        {"SELECT * FROM " + schema + ".missing", "42P01", "missing", ErrorKind::missing},
        {"INSERT INTO " + schema + ".sample (id) VALUES (1)", "23505", "duplicate", ErrorKind::refused},
        {"SELEC 1", "42601", "syntax", ErrorKind::other},
        {"INSERT INTO " + schema + ".sample (id) VALUES (99999999999)", "22003", "out of range", ErrorKind::other},
    };
    for (const Case& c : cases) {
        try {
            admin->execute(c.sql);
            ADD_FAILURE() << c.sql << " succeeded";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.sqlState(), c.state) << c.sql;
            EXPECT_NE(std::string(failure.what()).find(c.words), std::string::npos) << failure.what();
            EXPECT_FALSE(failure.connectionLost()) << c.sql;
            EXPECT_EQ(failure.kind(), c.kind) << c.sql;
        }
        // PostgreSQL refuses further statements in a failed transaction until it is rolled back,
        // so without this the next case would report that state instead of its own.
        admin->rollback();
    }
}

TEST_F(OdbcLayer, TheServersFoldAgreesWithTheClientsLetterCaseRule) {
    for (const std::string& statement : createSchemaStatements(schema))
        admin->execute(statement);
    admin->commit();
    // The pairs cover cases where a simple offset rule goes wrong: C9 and E9 lie 0x20 apart, 8A
    // and 9A only 0x10, 9F and FF 0x60, while D7 and F7 are 0x20 apart but are the multiplication
    // and division signs. No expected answer is listed, since only agreement between the two sides
    // is checked.
    const std::pair<const char*, const char*> pairs[] = {
        {"ABC-123", "abc-123"}, {"\xC9t\xE9", "\xE9T\xC9"}, {"\x8A" "a", "\x9A" "A"}, {"\x8C", "\x9C"},
        {"\x9F", "\xFF"},       {"\xD7", "\xF7"},            {"\xDF", "SS"},          {"a b", "A  B"},
    };
    Statement same(*admin, "SELECT " + schema + ".pond_fold(CAST(? AS varchar)) = " + schema +
                               ".pond_fold(CAST(? AS varchar))");
    for (auto [left, right] : pairs) {
        same.bind(1, std::string_view(left));
        same.bind(2, std::string_view(right));
        same.execute();
        ASSERT_TRUE(same.fetch());
        EXPECT_EQ(std::get<std::int64_t>(same.column(0, Statement::Kind::Integer)) != 0, equalsIgnoringCase(left, right))
            << left << " / " << right;
        // Only one row was fetched and the end was not reached, so the cursor is closed before the
        // statement is bound and executed again.
        same.closeCursor();
    }
}

TEST_F(OdbcLayer, ADroppedConnectionIsToldApartFromOtherFailures) {
    Connection victim(environment, testConnectionString());
    Statement pid(victim, "SELECT pg_backend_pid()");
    pid.execute();
    ASSERT_TRUE(pid.fetch());
    std::int64_t backend = std::get<std::int64_t>(pid.column(0, Statement::Kind::Integer));
    pid.closeCursor();
    // Ends the transaction, so the session is idle when it is terminated and the loss first shows
    // at the next statement.
    victim.commit();

    Statement kill(*admin, "SELECT pg_terminate_backend(CAST(? AS integer))");
    kill.bind(1, backend);
    kill.execute();
    kill.closeCursor();
    admin->commit();
    // pg_terminate_backend returns once the signal is sent, not once the session has ended, so the
    // server is given a moment to finish.
    Sleep(200);
    try {
        victim.execute("SELECT 1");
        FAIL() << "a statement on a terminated session succeeded";
    } catch (const Failure& failure) {
        EXPECT_TRUE(failure.connectionLost()) << failure.sqlState() << " " << failure.what();
    }
}

} // namespace
} // namespace pond::db::odbc
