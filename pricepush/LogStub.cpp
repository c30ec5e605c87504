// Placeholder until the update log lands.
#include "pricepush/LogText.h"
#include "pricepush/Tlogger.h"

#include <cstdio>

namespace pond::pricepush {

Tlogger::Tlogger(LogPlace place) : place_(std::move(place)) {}
Tlogger::~Tlogger() = default;
// The line is only appended to memory; prepareCommit, committed and rolledBack below do nothing
// with it.
void Tlogger::AddLogfile(const std::string& item) { lines_.push_back(item); }
void Tlogger::prepareCommit() {}
void Tlogger::committed() {}
void Tlogger::rolledBack() {}
void recoverUpdateLogs(const std::string&) {}

std::string logDate() { return {}; }
std::string logCurrency(double value)
{
    char text[64];
    // snprintf cuts at the buffer's size and always terminates it. 12.5 gives "$12.50" and -3
    // gives "$-3.00".
    std::snprintf(text, sizeof text, "$%.2f", value);
    return text;
}

} // namespace pond::pricepush
