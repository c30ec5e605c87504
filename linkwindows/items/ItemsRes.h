/* Ids of the item link window's controls, commands and pop-up menu; shared by Items.rc and the code. */
#pragma once

#define IDR_ITEMS_POPUP 4100
#define IDM_ITEMS_DELETE_ALL 4101
#define IDM_ITEMS_UNDO_ACCEPT 4102 /* also Ctrl+Z on the link grid */

#define IDB_ITEMS_AUTORECONCILE 4110
#define IDB_ITEMS_UPC 4111
#define IDB_ITEMS_CATALOG 4112
#define IDB_ITEMS_FULL_UPC 4113
#define IDB_ITEMS_FINISH 4114
#define IDB_ITEMS_HELP 4115
#define IDB_ITEMS_SUGGEST 4116
#define IDL_ITEMS_HOST 4120
#define IDL_ITEMS_LINKS 4121
#define IDL_ITEMS_DETAILS 4122
#define IDT_ITEMS_HOST_COUNT 4130
#define IDT_ITEMS_LINK_COUNT 4131
#define IDC_ITEMS_PROGRESS 4132
