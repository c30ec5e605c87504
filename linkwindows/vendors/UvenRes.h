/* Ids of the vendor link window; shared by its .rc and its code. */
#pragma once

#define IDR_VEN_POPUP 4200
#define IDM_VEN_DELETE_ALL 4201
#define IDM_VEN_LOOKUP 4202 /* F4 or Alt+Down on the link grid: the vendor lookup */
#define IDM_VEN_UNDO_ACCEPT 4203 /* also Ctrl+Z on the link grid */
#define IDB_VEN_AUTORECONCILE 4210
#define IDL_VEN_VENDORS 4211
#define IDL_VEN_LINKS 4212
#define IDB_VEN_FINISH 4213
#define IDB_VEN_HELP 4214
#define IDC_VEN_PROGRESS 4215
#define IDB_VEN_SUGGEST 4216
