// A Send To PO/IV window's log as a process killed at a point of its work leaves it. Arguments: the
// system's folder and the point:
//   run       (the default) in the middle of a run: one batch committed, the next one's lines on the
//             disk but not committed;
//   replaced  while closing: its block has replaced the day's file, its journal is not yet deleted;
//   marked    between the host commit of a batch and its marks: the batch's lines on the disk and
//             named as the first batch of the run journal given as the third argument.
#include "pricepush/log/Tlogger.h"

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
    if (point == "marked") {
        logger->AddLogfile("ITEM2  committed in the host before the kill");
        logger->batchJournalled(argc > 3 ? argv[3] : "", 1);
        logger->prepareCommit();
        TerminateProcess(GetCurrentProcess(), 9);
    }
    logger->AddLogfile("ITEM2  rolled back by the kill");
    logger->prepareCommit();
    TerminateProcess(GetCurrentProcess(), 9);
    return 0;
}
