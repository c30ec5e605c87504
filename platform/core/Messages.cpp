/*
 * Holds the box caption and the pointer to the current message sink, both in function statics so
 * that they exist on first use, even during start-up.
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

// Nested guards must end in reverse order of creation, since each restores the sink it found.
ScopedMessages::ScopedMessages(Messages& sink) : previous_(current()) { current() = &sink; }
ScopedMessages::~ScopedMessages() { current() = previous_; }

} // namespace pond
