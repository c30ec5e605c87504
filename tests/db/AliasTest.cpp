/*
 * Checks how a session stores, finds, replaces and deletes named lists of KEY=value lines, and how
 * a database resolves such a name to its dictionary and data folders. The tests outside the
 * Windows block hand the session an in-memory store, so they leave nothing on the machine. Those
 * inside it use the session's default store, which outlives a session, so they delete the names
 * they made. Adding refuses a name already present, while setting overwrites it in place.
 */
#include "DbFixture.h"

#include <algorithm>
#include <thread>

#include "platform/core/Errors.h"

using namespace pond::db;

namespace {

// Both folder keys get the same folder. Callers rely on there being five lines with Create_DDF
// last, at index 4.
std::vector<std::string> linesFor(const std::filesystem::path& folder) {
    return {"DDF_PATH=" + folder.string(), "PATH=" + folder.string(), "BOUND=False", "INTEGRITY=True",
            "Create_DDF=False"};
}

} // namespace

TEST(Aliases, NamesMatchWithoutRegardToCaseAndCanBeReplaced) {
    MemoryAliasStore store;
    Session session(store);
    EXPECT_FALSE(session.isAlias("PACData"));
    session.addAlias("PACData", linesFor("C:\\first"));
    EXPECT_TRUE(session.isAlias("PACDATA"));
    // The name is held as "PACData", so adding "pacdata" counts as a duplicate and throws.
    EXPECT_THROW(session.addAlias("pacdata", linesFor("C:\\second")), pond::Error);

    session.deleteAlias("pacdata");
    EXPECT_FALSE(session.isAlias("PACData"));
    EXPECT_THROW(session.deleteAlias("PACData"), pond::Error);

    session.addAlias("PACData", linesFor("C:\\second"));
    EXPECT_EQ(session.folders("PACDATA").dataFolder, std::filesystem::path("C:\\second"));
    AliasParameters parameters = session.parameters("PACData");
    // Asserted rather than expected, because the next line indexes element 4 and must not run on a
    // shorter list.
    ASSERT_EQ(parameters.size(), 5u);
    EXPECT_EQ(parameters[4], (std::pair<std::string, std::string>{"Create_DDF", "False"}));
}

// Two add-on processes of one user register the same names at start-up: setting a name, to what it
// stands for or to other folders, must never remove it, or the other may meet it missing.
TEST(Aliases, SettingANameNeverRemovesIt) {
    // Counts each removal and still carries it out, so the session meets an ordinary store.
    class CountingStore : public MemoryAliasStore {
    public:
        bool remove(std::string_view name) override {
            ++removals;
            return MemoryAliasStore::remove(name);
        }
        int removals = 0;
    } store;
    Session session(store);
    session.setAlias("PACData", linesFor("C:\\first"));
    // The store may list the parameters in another order.
    AliasParameters reordered = session.parameters("PACData");
    std::reverse(reordered.begin(), reordered.end());
    // Saved straight to the store, past the session, so the next setAlias meets the same five
    // parameters in reverse order.
    store.save("PACData", reordered);
    session.setAlias("pacdata", linesFor("C:\\first"));
    EXPECT_EQ(store.removals, 0);

    session.setAlias("PACData", linesFor("C:\\second"));
    EXPECT_EQ(store.removals, 0);
    EXPECT_EQ(session.folders("PACData").dataFolder, std::filesystem::path("C:\\second"));
    EXPECT_EQ(session.parameters("PACData").size(), 5u);
    // A line without "=" must be refused before anything is written: the name still stands for
    // C:\second afterwards.
    EXPECT_THROW(session.setAlias("PACData", {"PATH C:\\third"}), pond::Error);
    EXPECT_EQ(session.folders("PACData").dataFolder, std::filesystem::path("C:\\second"));
}

TEST(Aliases, BadParameterListsStoreNothing) {
    // In turn: a line without "=", an unknown key, and a key given twice. Each list starts with a
    // well-formed line, so storing line by line would leave a partial alias behind.
    const std::vector<std::vector<std::string>> badLists = {
        {"DDF_PATH=C:\\data", "PATH C:\\data"},
        {"DDF_PATH=C:\\data", "COLOUR=blue"},
        {"PATH=C:\\a", "PATH=C:\\b"},
    };
    MemoryAliasStore store;
    Session session(store);
    for (const auto& lines : badLists) {
        EXPECT_THROW(session.addAlias("Broken", lines), pond::Error);
        EXPECT_FALSE(session.isAlias("Broken"));
    }
    EXPECT_THROW(session.addAlias("Bad\\Name", linesFor("C:\\x")), pond::Error);
    EXPECT_THROW(session.addAlias("", linesFor("C:\\x")), pond::Error);
}

TEST(Aliases, ADatabaseOpensItsNameAndReachesBothFolders) {
    fixture::TempFolder dictionary, data;
    dictionary.write("FILE.DDF", fixture::linkStoreFiles);
    dictionary.write("FIELD.DDF", fixture::linkStoreFields);
    dictionary.write("INDEX.DDF", fixture::linkStoreIndexes);
    MemoryAliasStore store;
    Session session(store);
    session.addAlias("PKatlexData", {"DDF_PATH=" + dictionary.path().string(), "PATH=" + data.path().string()});

    // Constructing a database on an unknown name does not throw; the name is looked up on
    // connecting.
    Database unknown(session, "NoSuchName");
    EXPECT_THROW(unknown.connect(), pond::Error);

    Database database(session, "pkatlexdata");
    database.setConnected(true);
    // The dictionary maps KATLEX to links.sqlite. The two folders differ here, so the checks below
    // can tell which one received the file.
    database.createTable("KATLEX");
    EXPECT_TRUE(std::filesystem::exists(data.path() / "links.sqlite"));
    EXPECT_FALSE(std::filesystem::exists(dictionary.path() / "links.sqlite"));
}

#ifdef _WIN32
TEST(Aliases, TheUsersNamesPersistInTheRegistry) {
    const std::string name = "PondDbTestAlias";
    {
        Session session;
        // A run that stopped early may have left the name behind, and addAlias would then throw.
        if (session.isAlias(name))
            session.deleteAlias(name);
        session.addAlias(name, linesFor("C:\\company\\RODEData"));
    }
    Session later;
    EXPECT_TRUE(later.isAlias("ponddbtestalias"));
    EXPECT_EQ(later.folders(name).dictionaryFolder, std::filesystem::path("C:\\company\\RODEData"));
    later.deleteAlias(name);
    EXPECT_FALSE(later.isAlias(name));
}

// Two sessions of one user on one machine, starting on two companies at the same moment, each set the
// name to its own folders: neither fails, and the name is left with both its folders. Set again, it
// keeps no parameter of the list it stood for before.
TEST(Aliases, TwoSessionsSettingOneNameAtOnceBothSucceed) {
    const std::string name = "PondDbTestAliasRace";
    {
        Session session;
        session.setAlias(name, {"DDF_PATH=C:\\old", "PATH=C:\\old", "BOUND=True", "INTEGRITY=False",
                                "Create_DDF=True"});
    }
    // Two parameters against the five of the second list, so going from second to first has to
    // drop BOUND, INTEGRITY and Create_DDF.
    const std::vector<std::string> first = {"DDF_PATH=C:\\first", "PATH=C:\\first"};
    const std::vector<std::string> second = linesFor("C:\\second");
    std::vector<std::string> failures[2];
    // The moment between a key's making and its writes is short: a removal meets it about once in a
    // thousand rounds.
    auto setOver = [&](int side) {
        Session session;
        for (int round = 0; round < 5000; ++round) {
            try {
                // The sides are out of step: in round 0 side 0 sets second and side 1 sets first,
                // and they swap each round.
                session.setAlias(name, (round + side) % 2 ? first : second);
            } catch (const std::exception& error) {
                // An exception leaving a thread's function would end the whole process. Each side
                // writes only its own vector, read after both joins, so no lock is needed.
                failures[side].push_back(error.what());
            }
        }
    };
    std::thread one(setOver, 0), other(setOver, 1);
    one.join();
    other.join();
    EXPECT_TRUE(failures[0].empty()) << testing::PrintToString(failures[0]);
    EXPECT_TRUE(failures[1].empty()) << testing::PrintToString(failures[1]);

    // Parameter order is not part of the comparison, so both sides are sorted.
    auto sorted = [](AliasParameters parameters) {
        std::sort(parameters.begin(), parameters.end());
        return parameters;
    };
    auto whole = [&](const std::vector<std::string>& lines) {
        AliasParameters parameters;
        for (const std::string& line : lines)
            parameters.emplace_back(line.substr(0, line.find('=')), line.substr(line.find('=') + 1));
        return sorted(parameters);
    };
    Session later;
    const AliasParameters firstWhole = whole(first), secondWhole = whole(second);
    // Which side wrote last is not known, so only the folders are checked before the name is set
    // again.
    EXPECT_NO_THROW(later.folders(name));
    later.setAlias(name, second);
    EXPECT_EQ(sorted(later.parameters(name)), secondWhole);
    later.setAlias(name, first);
    EXPECT_EQ(sorted(later.parameters(name)), firstWhole);
    later.deleteAlias(name);
}
#endif
