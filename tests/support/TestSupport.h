#pragma once
// What the Windows-tree tests share: a scratch folder per test and a message sink that records
// instead of showing boxes.
#include "platform/core/Messages.h"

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
    // A question with a third answer is kept apart, and answered Yes unless told otherwise.
    Answer ask(const std::string& text, const std::string&) override
    {
        asked.push_back(text);
        return choice;
    }

    std::vector<std::string> notes, errors, questions, asked;
    bool answer = false;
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

} // namespace pond::test
