/* Ids of the vendor lookup dialog; shared by its .rc and its code. */
#pragma once

#define IDD_VENDOR_LOOKUP 4300
#define IDT_VENDOR_LOOKUP_SEARCH_FOR 4301
#define IDE_VENDOR_LOOKUP_SEARCH 4302
#define IDL_VENDOR_LOOKUP_GRID 4303
#define IDT_VENDOR_LOOKUP_SEARCH_BY 4304
#define IDC_VENDOR_LOOKUP_ORDER 4305
