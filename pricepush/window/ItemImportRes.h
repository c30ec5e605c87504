/* Ids of the Send To PO/IV window's resources and controls. */
#pragma once

#define IDD_ITEM_IMPORT 700
#define IDG_ITEM_PRICE 701
#define IDG_RG_VENDOR 702
#define IDG_UPDATE_RG 703
#define IDC_G1 704 /* where the gauge goes */
#define IDB_BITBTN1 705
#define IDB_UPDATE 706
#define IDB_BTNHELP 707
#define IDB_PREVIEW 790
#define IDT_FLAG_PERCENT 791
#define IDE_FLAG_PERCENT 792
#define IDT_PER_CENT 793
#define IDC_LEAVE_OUT 794
#define IDB_UNDO_LAST_RUN 708
#define IDD_UNDO_LISTING 740 /* what an undo left alone and the rows the run created */
#define IDE_UNDO_LISTING 741
#define IDR_ITEM_PRICE_FIRST 710 /* radio items follow on */
#define IDR_RG_VENDOR_FIRST 720
#define IDR_UPDATE_RG_FIRST 730
#define IDB_STOP 750
#define IDT_SUMMARY 751
#define IDE_SUMMARY 752 /* the last run's summary */
