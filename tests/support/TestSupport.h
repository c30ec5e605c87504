#pragma once
// What the Windows-tree tests share: a scratch folder per test and a message sink that records
// instead of showing boxes.
#include "platform/core/Messages.h"

#include <map>
#include <string>
#include <vector>

namespace pond::test {

class RecordedMessages final : public Messages {
public:
    void note(const std::string& text) override { notes.push_back(text); }
    void error(const std::string& text) override { errors.push_back(text); }
    bool confirm(const std::string& text) override
    {
        questions.push_back(text);
        return answer;
    }
    // A question whose default is No, answered apart.
    bool confirmDefaultNo(const std::string& text) override
    {
        questionsDefaultNo.push_back(text);
        return answerDefaultNo;
    }
    // A question with a third answer is kept apart, and answered Yes unless told otherwise.
    Answer ask(const std::string& text, const std::string&) override
    {
        asked.push_back(text);
        return choice;
    }

    std::vector<std::string> notes, errors, questions, questionsDefaultNo, asked;
    bool answer = false, answerDefaultNo = false;
    Answer choice = Answer::yes;
};

// A new, empty folder below the temporary folder, removed with everything in it when the object goes.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder with a trailing backslash, or a path below it.
    std::string path(const std::string& relative = "") const { return root_ + relative; }

private:
    std::string root_;
};

std::string readTextFile(const std::string& path);

// The help context numbers by name, as resources/help/HelpIds.h gives them to the windows and to the
// help file's map.
std::map<std::string, int> helpContextNumbers();

} // namespace pond::test
