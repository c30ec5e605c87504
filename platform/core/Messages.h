#pragma once
// Notes, errors and Yes/No questions to the user go through one interface, so that tests and the
// console tools can answer them without a box appearing.
#include <string>
#include <utility>
#include <vector>

namespace pond {

enum class Answer { yes, no, other };

class Messages {
public:
    virtual ~Messages() = default;
    virtual void note(const std::string& text) = 0;          // information icon, OK
    virtual void error(const std::string& text) = 0;         // error icon, OK
    virtual bool confirm(const std::string& text) = 0;       // question icon, Yes/No; true for Yes
    // Yes/No with No the answer Enter gives: for a step that is not taken unless asked for.
    virtual bool confirmDefaultNo(const std::string& text) { return confirm(text); }
    // Something the user should look at before going on; a sink without a box of its own shows it
    // as a note.
    virtual void warning(const std::string& text) { note(text); } // warning icon, OK
    // Yes, No, or the other answer its button names ("&Preview"); closing the box answers No. A
    // sink that has no such box answers as confirm does.
    virtual Answer ask(const std::string& text, const std::string& otherButton)
    {
        (void)otherButton;
        return confirm(text) ? Answer::yes : Answer::no;
    }
};

// Keeps every note and error back, in order, until showTo hands them on, and answers every question
// No: for a time in which no box may open (a box's own message loop would hold what is locked meanwhile).
class HeldMessages final : public Messages {
public:
    void note(const std::string& text) override { held_.emplace_back(Kind::note, text); }
    void error(const std::string& text) override { held_.emplace_back(Kind::error, text); }
    void warning(const std::string& text) override { held_.emplace_back(Kind::warning, text); }
    bool confirm(const std::string&) override { return false; }
    Answer ask(const std::string&, const std::string&) override { return Answer::no; }
    void showTo(Messages& sink);

private:
    enum class Kind { note, warning, error };
    std::vector<std::pair<Kind, std::string>> held_;
};

// The caption of every box the system shows: the main window's title once that window is made.
const std::string& applicationTitle();
void setApplicationTitle(const std::string& title);

// The process's current sink. Until one is installed, the platform's default is used (message boxes
// on Windows, standard error elsewhere).
Messages& messages();

// Installs `sink` for as long as the guard lives, then puts back the one before it.
class ScopedMessages {
public:
    explicit ScopedMessages(Messages& sink);
    ~ScopedMessages();
    ScopedMessages(const ScopedMessages&) = delete;
    ScopedMessages& operator=(const ScopedMessages&) = delete;

private:
    Messages* previous_;
};

} // namespace pond
