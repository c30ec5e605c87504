/*
 * Keeps the process-wide sink pointer and caption in function-local statics, and sends messages()
 * to the default sink while the pointer is null. Each ScopedMessages restores the pointer it
 * found, so guards must end in reverse order of their making.
 */
#include "Messages.h"

namespace pond {

Messages& defaultMessages(); // DefaultMessages.cpp

namespace {
std::string& title()
{
    static std::string text = "Pondrick";
    return text;
}
} // namespace

const std::string& applicationTitle() { return title(); }
void setApplicationTitle(const std::string& text) { title() = text; }

namespace {
Messages*& current()
{
    static Messages* sink = nullptr;
    return sink;
}
} // namespace

Messages& messages() { return current() ? *current() : defaultMessages(); }

void HeldMessages::showTo(Messages& sink)
{
    std::vector<std::pair<Kind, std::string>> held;
    // Emptied before showing: a text that arrives here meanwhile waits for the next showTo.
    held.swap(held_);
    for (const auto& [kind, text] : held) {
        if (kind == Kind::error)
            sink.error(text);
        else if (kind == Kind::warning)
            sink.warning(text);
        else
            sink.note(text);
    }
}

ScopedMessages::ScopedMessages(Messages& sink) : previous_(current()) { current() = &sink; }
ScopedMessages::~ScopedMessages() { current() = previous_; }

} // namespace pond
