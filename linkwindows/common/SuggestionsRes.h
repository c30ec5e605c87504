/* Ids of the suggested links dialog and its controls; shared by Suggestions.rc and the code. */
#pragma once

#define IDD_SUGGESTIONS 4500
#define IDT_SUGGEST_KEYS 4501 /* which key does what */
#define IDC_SUGGEST_GRID 4502 /* where the grid goes */
#define IDT_SUGGEST_COUNT 4503
#define IDB_SUGGEST_REJECT 4504
#define IDB_SUGGEST_NEXT 4505
#define IDB_SUGGEST_UNDO 4506
#define IDB_SUGGEST_ACCEPT_ALL 4507
#define IDE_SUGGEST_THRESHOLD 4508 /* the percentage of "Accept all at or above" */
#define IDT_SUGGEST_PERCENT 4509
#define IDB_SUGGEST_HELP 4510
