// Ids of the windows in win32_automation_test.rc.
#pragma once

#define IDD_FORM 100
#define IDD_FIRST_PAGE 101
#define IDD_SECOND_PAGE 102

#define IDC_STATIC -1
#define IDC_NAME 201
#define IDC_SECRET 202
#define IDC_SHOWN 203
#define IDC_CHOICE 204
#define IDC_REMEMBER 205
#define IDC_ASK 206
#define IDC_OFF 207
#define IDC_CHANGED 301
#define IDC_KEEP 302
