// A Send To PO/IV window's log as a process killed at a point of its work leaves it. Arguments: the
// system's folder and the point:
//   run       (the default) in the middle of a run: one batch committed, the next one's lines on the
//             disk but not committed;
//   replaced  while closing: its block has replaced the day's file, its journal is not yet deleted.
#include "pricepush/Tlogger.h"

#include <windows.h>

#include <string>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string point = argc > 2 ? argv[2] : "run";
    auto* logger = new pond::pricepush::Tlogger({argv[1], "KILLED", ""});
    logger->AddLogfile("ITEM1  committed");
    logger->prepareCommit();
    logger->committed();
    if (point == "replaced") {
        pond::pricepush::afterDayFileReplaced = [] { TerminateProcess(GetCurrentProcess(), 9); };
        delete logger;
        return 3; // not reached
    }
    logger->AddLogfile("ITEM2  rolled back by the kill");
    logger->prepareCommit();
    TerminateProcess(GetCurrentProcess(), 9);
    return 0;
}
