// A Send To PO/IV window's log as a process killed in the middle of a run leaves it: one batch
// committed, the next one's lines on the disk but not committed. Argument: the system's folder.
#include "pricepush/Tlogger.h"

#include <windows.h>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    auto* logger = new pond::pricepush::Tlogger({argv[1], "KILLED", ""});
    logger->AddLogfile("ITEM1  committed");
    logger->prepareCommit();
    logger->committed();
    logger->AddLogfile("ITEM2  rolled back by the kill");
    logger->prepareCommit();
    TerminateProcess(GetCurrentProcess(), 9);
    return 0;
}
