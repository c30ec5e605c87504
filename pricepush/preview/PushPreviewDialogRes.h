/* Ids of the push preview's dialog and controls. */
#pragma once

#define IDD_PUSH_PREVIEW 4400
#define IDT_PREVIEW_SHOW 4401
#define IDL_PREVIEW_FILTER 4402 /* the flag filter */
#define IDT_PREVIEW_COUNT 4403
#define IDC_PREVIEW_GRID 4404 /* where the grid goes */
#define IDB_PREVIEW_EXPORT 4405
#define IDT_PREVIEW_TOTALS 4406 /* the totals below the grid */
#define IDB_PREVIEW_UPDATE 4407 /* runs the catalog lines left in */
