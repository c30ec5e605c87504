/*
 * Runs a push whose changes pass through a recording log into a journal below the test's system
 * folder, then undoes that run from the same folder and database. A test calls journalledRun
 * first, may alter host rows with setField, and then calls undoLast. What the undo asked, said,
 * logged and listed stays in the fixture's members for the test to check.
 */
#pragma once
// Push runs that keep their run journal, as the window runs them, and the undo of the last one, with
// its questions answered, its notes, log lines and listing recorded.
#include "PushFixture.h"

#include "pricepush/undo/PushUndo.h"
#include "pricepush/undo/RunJournal.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pond::pricepush::test {

class Answers final : public Messages {
public:
    void note(const std::string& text) override { notes.push_back(text); }
    void error(const std::string& text) override { errors.push_back(text); }
    bool confirm(const std::string& text) override
    {
        questions.push_back(text);
        return yes;
    }
    // The question asked with No as its default: whether to delete the rows the run created.
    bool confirmDefaultNo(const std::string& text) override
    {
        deleteQuestions.push_back(text);
        return deleteCreated;
    }
    // Unless a test says otherwise, the undo is agreed to and the rows the run created are kept.
    bool yes = true, deleteCreated = false;
    std::vector<std::string> notes, errors, questions, deleteQuestions;
};

class UndoTest : public PushTest {
protected:
    std::string location() const { return folder.path(); }
    std::string systemFolder() const { return folder.path("System"); }

    // updateRG is used as an index into the method names without a check, so it must be 0 to 5; 1
    // gives "Update Most Recent Cost".
    RunIdentity identity(int updateRG, int itemPrice, int vendorPrice, const std::string& dataLocation) const
    {
        static const char* const methods[] = {"Dont Update Cost",    "Update Most Recent Cost", "Update User Field 3",
                                              "Update User Field 4", "Update User Field 5",     "Update User Field 6"};
        return {"2004-03-05 10:00:00", "MARY", "Demo Company", dataLocation, false,
                {updateRG, itemPrice, vendorPrice, methods[updateRG]}};
    }

    // A normal run with the three choices, its changes journalled for the company at `dataLocation`.
    void journalledRun(int updateRG, int itemPrice, int vendorPrice, std::string dataLocation = {},
                       std::chrono::milliseconds batchLength = std::chrono::milliseconds(500),
                       ChangeLog* lines = nullptr)
    {
        // Another location changes only what the journal says of the run's company; the push
        // itself still works on dm.
        if (dataLocation.empty())
            dataLocation = location();
        PushEnvironment setting = environment();
        setting.batchLength = batchLength;
        if (lines) {
            setting.log = [lines]() -> ChangeLog& { return *lines; };
            setting.existingLog = [lines]() -> ChangeLog* { return lines; };
        }
        // Built before the two assignments below, so that it receives the underlying log's
        // functions and not the ones that lead back to itself.
        auto recording = std::make_shared<RecordingLog>(runJournalFolder(systemFolder()),
                                                        identity(updateRG, itemPrice, vendorPrice, dataLocation),
                                                        setting.log, setting.existingLog);
        // The lambdas share ownership of the recording log, so it lives as long as a copy of the
        // setting does.
        setting.log = [recording]() -> ChangeLog& { return *recording; };
        setting.existingLog = [recording]() -> ChangeLog* { return recording.get(); };
        PricePush rules(*dm, setting);
        // The same choices as in the journalled identity, so that the journal describes the run
        // that really took place.
        rules.choices = identity(updateRG, itemPrice, vendorPrice, dataLocation).choices;
        rules.openDatasets();
        Notes notes;
        // Messages of the push go to the local notes, which keeps them out of what the undo is
        // checked for.
        ScopedMessages scope(notes);
        rules.GetDataFile();
    }

    // The returned setting refers to `lines` and to this fixture, so it must not outlive either.
    UndoEnvironment undoEnvironment(ChangeLog& lines, std::chrono::milliseconds batchLength = std::chrono::milliseconds(500))
    {
        UndoEnvironment setting;
        setting.systemFolder = systemFolder();
        setting.dataLocation = location();
        setting.userId = "JOHN";
        // One day after the run's date, and under another user, so that the undo's entries can be
        // told from the run's.
        setting.today = [] { return Date{2004, 3, 6}; };
        setting.currency = [](double value) {
            char text[64];
            std::snprintf(text, sizeof text, "$%.2f", value);
            return std::string(text);
        };
        setting.log = [&lines]() -> ChangeLog& { return lines; };
        setting.existingLog = [&lines]() -> ChangeLog* { return &lines; };
        setting.showListing = [this](const std::string& text) { listing = text; };
        setting.batchLength = batchLength;
        return setting;
    }

    // "Undo last run", answered `yes`, its lines in `lines` (else in undoLog).
    std::optional<UndoResult> undoLast(bool yes = true, ChangeLog* lines = nullptr,
                                       std::chrono::milliseconds batchLength = std::chrono::milliseconds(500),
                                       bool deleteCreated = false)
    {
        // Starts each undo with empty records, and must come before the two replies are set or it
        // would wipe them. undoLog and listing are not cleared and carry over from an earlier
        // undo.
        answers = Answers();
        answers.yes = yes;
        answers.deleteCreated = deleteCreated;
        ScopedMessages scope(answers);
        return undoLastRun(*dm, undoEnvironment(lines ? *lines : undoLog, batchLength));
    }

    void setField(const std::string& tableName, const std::string& itemcode, const std::string& field,
                  const std::string& text)
    {
        db::Table table(dm->PTSDATA, tableName);
        table.open();
        // A missing item fails the test before a wrong row is edited, but the assertion leaves
        // only this method; the calling test goes on.
        ASSERT_TRUE(table.locate("itemcode", itemcode)) << itemcode;
        table.edit();
        table.field(field).setString(text);
        table.post();
    }

    RecordedLog undoLog;
    Answers answers;
    std::string listing;
};

} // namespace pond::pricepush::test
