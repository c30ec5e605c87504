/* Help context numbers: the windows and controls set them, and the help project's [MAP] includes
   this file, so the compiled map and the code read the same numbers. The help compiler reads one
   "#define NAME NUMBER" per line, NAME and NUMBER separated by one blank, with no comment after it. */
#pragma once

/* The main window and the About box */
#define IDH_OVERVIEW 1

/* The item link window */
#define IDH_AUTO_RECONCILE_ITEMS 7
#define IDH_ITEM_GRID 8
#define IDH_LINK_GRID 14
#define IDH_UPC_ITEMCODE 17
#define IDH_VENDOR_CATALOG_NO 18

/* Send To PO/IV */
#define IDH_UPDATE 9
#define IDH_COST_METHOD 10
#define IDH_PRICE_SELECTION 11
#define IDH_VENDOR_PRICE 12

/* The industry dialog */
#define IDH_INDUSTRY_TYPE 13

/* The vendor link window */
#define IDH_AUTO_RECONCILE_VENDORS 21
#define IDH_VENDOR_GRID 22
#define IDH_VENDOR_LINK_GRID 23

/* Windows: the industry dialog and the item link window share theirs; the suggested links dialog
   serves both link windows */
#define IDH_ITEM_LINKS 100
#define IDH_VENDOR_LINKS 200
#define IDH_VENDOR_LOOKUP 210
#define IDH_SUGGESTIONS 220
#define IDH_SEND_TO_POIV 300

/* Send To PO/IV: the flags, the preview, Stop and the undo */
#define IDH_FLAGS 301
#define IDH_PREVIEW 302
#define IDH_STOP 303
#define IDH_UNDO 304
