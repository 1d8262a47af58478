// Resource numbers of the Win32 front-end's test windows.
#pragma once

// Numbers by which the tests create their windows and find each control, on the native side and in
// the core alike.
#define IDD_FORM 601
#define IDD_KEEPING_PAGE 602
#define IDD_PLAIN_PAGE 603
#define IDD_OPENING_PAGE 604
#define IDD_GROUP_FORM 605
#define IDD_GROUP_PAGE 606
#define IDS_SHEET 1
#define IDC_NAME 611
#define IDC_SECRET 612
#define IDC_CHOICE 613
#define IDC_REMEMBER 614
#define IDC_KEEP 621
#define IDC_CHANGE 622
#define IDC_OPEN 631
// WalkGroup looks up the same three button ids in both IDD_GROUP_FORM and IDD_GROUP_PAGE, so the
// two must share them.
#define IDC_FIRST_CHOICE 641
#define IDC_FIRST_TEXT 642
#define IDC_SECOND_CHOICE 643
#define IDC_SECOND_TEXT 644
#define IDC_THIRD_CHOICE 645
#define IDC_THIRD_TEXT 646
