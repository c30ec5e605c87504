/* The DLL's second export, run_push: a Send To PO/IV run without a window, for the console program
   pondrick-push.exe (scheduled runs). Plain C types, so the program needs nothing of the DLL but
   this header. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* What run_push returns, and the console program exits with. */
enum PondPushResult {
    POND_PUSH_DONE = 0,         /* the run completed */
    POND_PUSH_USAGE = 1,        /* the arguments were wrong */
    POND_PUSH_SIGN_ON = 2,      /* the host did not sign the user on, or the data cannot be opened */
    POND_PUSH_RUN_FAILED = 3,   /* the run ended with an error (what it committed stays, logged) */
    POND_PUSH_STOPPED = 4,      /* Ctrl+C or Ctrl+Break ended the run between two items */
    POND_PUSH_REFUSED = 5       /* show_katlex is going on in the same process: nothing was done */
};

/* A note (kind 0) or an error (kind 1), one or more lines of text without a line end at the end. */
enum PondPushReportKind { POND_PUSH_NOTE = 0, POND_PUSH_ERROR = 1 };
typedef void(__stdcall* PondPushReport)(int kind, const char* text);

/* The options of a run, or-ed together. */
enum PondPushOption {
    POND_PUSH_UPDATE_RUN = 1,        /* the update run over the trade file, not the normal run over the selection */
    POND_PUSH_LEAVE_OUT_FLAGGED = 2, /* price lines with a flagged change are left out, and counted */
    POND_PUSH_SUGGEST_LINKS = 4      /* no run: the link suggestions for every unlinked catalog item and
                                        manufacturer are written to previewFile as CSV; nothing is changed */
};

/* costMethod, itemPrice, vendorPrice: the indexes of the three choices, as the window numbers them.
   previewFile: null for a run, else the CSV file the preview of the run is written to instead, and
   nothing is changed (with POND_PUSH_SUGGEST_LINKS: the file of the link suggestions). report hears every note and error; nothing is shown on the screen. */
typedef int(__stdcall* PondRunPush)(const char* dataLocation, const char* userId, const char* password, int options,
                                    int costMethod, int itemPrice, int vendorPrice, const char* previewFile,
                                    PondPushReport report);

#define POND_RUN_PUSH_EXPORT "run_push"

#ifdef __cplusplus
}
#endif
