/* Ids of every resource, control and command; shared by the .rc files and the code. */
#pragma once

#include "resources/help/HelpIds.h"

#define IDI_PONDRICK 1
#define IDR_MAINMENU 100

/* Main menu commands */
#define IDM_OPEN_KATLEX 101
#define IDM_EXIT 102
#define IDM_ITEM_LINKS 111
#define IDM_VENDOR_LINKS 112
#define IDM_SEND_TO_POIV 113
#define IDM_APPLY_UPDATES 114
#define IDM_HELP_CONTENTS 121
#define IDM_ABOUT 122

/* Pictures */
#define IDB_PRODUCT 200
#define IDB_FINISH 201
#define IDB_CANCEL 202

/* About box */
#define IDD_ABOUT 300
#define IDT_ABOUT_TEXT 301
#define IDT_VERSION_CAPTION 302
#define IDT_VERSION 303
#define IDC_ABOUT_PICTURE 304
#define IDB_ABOUT_FINISH 305

/* Industry dialog */
#define IDD_INDUSTRY 310
#define IDG_INDUSTRY_TYPE 311
#define IDR_INDUSTRY_FIRST 312 /* radio items follow on */
