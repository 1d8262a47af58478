// The names of the applet's resources, for keskade.rc and for the code that
// loads the templates and binds their controls: the one place each number
// is given.
#pragma once

// The sheet's caption.
#define IDS_SHEET_CAPTION 1

// Icons.
#define IDI_APPLET 129           // the applet: a key
#define IDI_PASSWORD 131         // passwords: a padlock
#define IDI_CHANGE_PASSWORD 133  // changing a password: a shield
#define IDI_BACKUP 134           // key backups: a document
#define IDI_PRODUCT 145          // the product

// Property pages.
#define IDD_CURRENT_USER 146
#define IDD_USER_PROFILES 147
#define IDD_FILE_OVERWRITE 148
#define IDD_DEFAULT_ALGORITHM 149
#define IDD_ABOUT 138

// Dialogs of the user pages.
#define IDD_NEW_USER 101
#define IDD_CRITICAL_ERROR 104
#define IDD_BACKUP_PASSWORD 105
#define IDD_CHANGE_PASSWORD 106
#define IDD_ENTER_PASSWORD 107

// The user list, on both user pages.
#define IDC_USER_DETAILS 1013
#define IDC_ORGANIZATION_LABEL 1016
#define IDC_USER_NAME_LABEL 1017
#define IDC_ACTIONS 1019
#define IDC_ORGANIZATION 1028
#define IDC_USER_LIST 1043

// Current User.
#define IDC_BACKUP_KEY 1029
#define IDC_RESTORE_KEY 1030
#define IDC_SET_DEFAULT 1052

// User Profiles.
#define IDC_NEW_USER 1020
#define IDC_REMOVE_USER 1021
#define IDC_CHANGE_PASSWORD 1022

// File Overwrite.
#define IDC_OVERWRITE_GROUP 1042
#define IDC_NORMAL 1044
#define IDC_SECURE 1045
#define IDC_MILITARY 1046
#define IDC_NORMAL_TEXT 1047
#define IDC_SECURE_TEXT 1048
#define IDC_MILITARY_TEXT 1049

// Default Algorithm.
#define IDC_IDEA 1004
#define IDC_RC5 1005
#define IDC_BLOWFISH 1006
#define IDC_DES 1007
#define IDC_RC2 1008
#define IDC_TRIPLE_DES 1009
#define IDC_GOST 1010
#define IDC_SAFER 1011

// New user.
#define IDC_NEW_USER_NAME 1036
#define IDC_NEW_USER_ORGANIZATION 1037
#define IDC_NEW_USER_PASSWORD 1038
#define IDC_NEW_USER_CONFIRM 1039

// Critical error.
#define IDC_ERROR_MESSAGE 1025
#define IDC_ERROR_MORE_INFO 1026

// Password dialogs.
#define IDC_CURRENT_PASSWORD 1031
#define IDC_BACKUP_PASSWORD 1032
#define IDC_BACKUP_CONFIRM 1033
#define IDC_NEW_PASSWORD 1050
#define IDC_NEW_CONFIRM 1051
#define IDC_ENTER_PASSWORD 1055

// A control without an id of its own; the Windows headers that define it
// are not those the script includes.
#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
