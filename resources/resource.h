// Resource ids of the program: the panel dialog, the menus and their commands, the skin bitmaps,
// the icon and the strings. Shared by tidelark.rc and the C++ code.
#pragma once

// Frame resource: wizard menu, accelerators, icon and title string under one id.
#define IDR_FRAME_MENU 128

// Strings.
#define IDS_OLE_INIT_FAILED 100
#define IDS_ALREADY_RUNNING 101
#define IDS_APP_TITLE 57344  // the class library's application-title string

// The panel.
#define IDD_PANELDLG 102
#define IDC_VIEW 1000
#define IDC_STOP 1001
#define IDC_NEXT 1002
#define IDC_CLOSE 1003
#define IDC_SETTINGS 1004
#define IDC_REGISTER 1005
#define IDC_NORMAL 1006
#define IDC_ENLARGE 1007
#define IDC_LED 1009

// Skin artwork: the panel's alpha mask and the button pairs (normal, pressed).
#define IDB_SKIN_MASK 139
#define IDB_STOP 140
#define IDB_STOP_DOWN 141
#define IDB_NEXT 142
#define IDB_NEXT_DOWN 143
#define IDB_CLOSE 144
#define IDB_CLOSE_DOWN 145
#define IDB_SETTINGS 146
#define IDB_SETTINGS_DOWN 147
#define IDB_REGISTER 148
#define IDB_REGISTER_DOWN 149
#define IDB_ENLARGE 150
#define IDB_ENLARGE_DOWN 151
#define IDB_NORMAL 152
#define IDB_NORMAL_DOWN 153

// The settings sheet: the update page and the colour page, and their texts.
#define IDD_COLOR_PAGE 135
#define IDD_UPDATECHK_PAGE 139
#define IDC_SOUND_FILE 1009
#define IDC_BODY_COLOR 1011
#define IDC_USE_SOUND 1012
#define IDC_BACK_COLOR 1012
#define IDC_BOOTUP_CHECK 1013
#define IDC_TITLE_COLOR 1013
#define IDC_STARTUP 1014
#define IDC_DESCRIPTION_COLOR 1014
#define IDC_FADEOUT 1015
#define IDC_INTERVAL 1032
#define IDC_INTERVAL_SPIN 1033
#define IDC_FEED_COUNT 1034
#define IDC_FEED_COUNT_SPIN 1035
#define IDS_SETTINGS_CAPTION 3100
#define IDS_FADEOUT_OFF 3102
#define IDS_FADEOUT_ON 3103
#define IDS_BROWSE_FOLDER_TITLE 3104

// Image strips of the site trees and of their context menu (16 x 16 each, mask colour 252,252,252).
#define IDB_SITETREE_IMAGES 200
#define IDB_SITEMENU_IMAGES 201

// The site chooser.
#define IDD_SITEARRAYDLG 138
#define IDC_SITEARRAY_TREE 1029
#define IDC_SITEARRAY_PATH 1030
#define IDC_SITEARRAY_LIST 1031

// The register/delete sheet: the favourites page, the site-list editor and their texts. The two
// dialogs share the ids of the form's buttons and of the editing group.
#define IDD_FAVORITES_PAGE 136
#define IDD_REGISTDLG 137
#define IDC_REGIST_TREE 1010
#define IDC_REGIST_ALLSITES 1014
#define IDC_REGIST_URL 1017
#define IDC_REGIST_ADD 1018
#define IDC_REGIST_CHANGE 1019
#define IDC_REGIST_CLEAR 1020
#define IDC_REGIST_NAME 1028
#define IDC_FAVORITES_TREE 1010
#define IDC_FAVORITES_RSS_KIND 1011
#define IDC_FAVORITES_KEYWORD_KIND 1012
#define IDC_FAVORITES_NAME_LABEL 1013
#define IDC_FAVORITES_NAME 1014
#define IDC_FAVORITES_CATEGORY 1015
#define IDC_FAVORITES_SEARCHSITE 1016
#define IDC_FAVORITES_URL 1017
#define IDC_FAVORITES_ADD 1018
#define IDC_FAVORITES_CHANGE 1019
#define IDC_FAVORITES_CLEAR 1020
#define IDC_FAVORITES_SITELIST 1021
#define IDC_FAVORITES_BROWSE 1025
#define IDC_FAVORITES_OPML 1028
#define IDC_FAVORITES_NEWARRIVALS 1029
#define IDC_EDITING_URL_LABEL 1022
#define IDC_EDITING_NAME 1023
#define IDC_EDITING_URL 1024
#define IDC_EDITING_NAME_LABEL 1026
#define IDC_EDITING_NONE 1027
#define ID_FAVORITES_NOTHING 900
#define IDS_REGIST_CAPTION 3200
#define IDS_REGIST_DUPLICATE_NAME 3201
#define IDS_DUPLICATE_NAME_CAPTION 3202
#define IDS_DUPLICATE_URL 3203
#define IDS_DUPLICATE_URL_CAPTION 3204
#define IDS_ALLSITES_DONE 3205
#define IDS_ALLSITES_FAILED 3206
#define IDS_ALLSITES_CAPTION 3207
#define IDS_REPLACE_QUESTION 3208
#define IDS_REPLACE_CAPTION 3209
#define IDS_RENAME_BEFORE_ADD 3210
#define IDS_DELETED_FORMAT 3211
#define IDS_DELETED_CAPTION 3212
#define IDS_OPML_DONE 3213
#define IDS_OPML_FAILED 3214
#define IDS_OPML_FILTER 3215
#define IDS_NOT_A_FEED_FORMAT 3216
#define IDS_NOT_A_FEED_CAPTION 3217
#define IDS_FAVORITES_TIP_FORMAT 3218
#define IDS_FAVORITES_WORD 3219
#define IDS_SITE_NAME_LABEL 3220
#define IDS_KEYWORD_LABEL 3221
#define IDS_BROWSE_CAPTION 3222
#define IDS_PASS_RUNNING 3223
#define IDS_PASS_RUNNING_CAPTION 3224
#define IDS_CATEGORY_FIRST 3230  // the 18 rows of the category combos, 3230-3247
#define IDS_CATEGORY_LAST 3247
#define IDS_SEARCHSITE_FIRST 3250  // the 7 rows of the search-site combo, 3250-3256

// The open-XML dialog.
#define IDD_XMLOPENDLG 154
#define IDC_XMLOPEN_PATH 1012
#define IDC_XMLOPEN_BROWSE 1013

// The keyword page of the register/delete sheet and its texts.
#define IDD_KEYWORD_PAGE 103
#define IDB_KEYWORD_PAGE 181  // named by the page's picture static; no such bitmap is shipped
#define IDC_KEYWORD_CATEGORY 1015
#define IDC_KEYWORD_EDIT 1034
#define IDC_KEYWORD_SEARCH 1035
#define IDC_KEYWORD_RESULTS 1036
#define IDC_KEYWORD_SELECT_ALL 1037
#define IDC_KEYWORD_SELECT_NONE 1038
#define IDC_KEYWORD_PREVIEW 1039
#define IDC_KEYWORD_ADD 1040
#define IDC_KEYWORD_PICTURE 1041
#define IDC_KEYWORD_HINT 1042
#define IDS_KEYWORD_COLUMN_NAME 3300
#define IDS_KEYWORD_COLUMN_ADDRESS 3301
#define IDS_KEYWORD_SEARCHING 3302
#define IDS_KEYWORD_NO_SITES 3303
#define IDS_KEYWORD_SEARCH_FAILED 3304
#define IDS_KEYWORD_ADD_CAPTION 3305
#define IDS_KEYWORD_ADD_OK 3306

// Tray and panel menu.
#define IDR_TRAY_MENU 130
#define ID_TRAY_EXIT 32772
#define ID_OPEN_XML 32774
#define ID_ALWAYS_ON_TOP 32782
#define ID_SHOW_HELP 32784

// Player menu of the media pane.
#define IDR_PLAYER_MENU 131
#define ID_PLAY 32778
#define ID_PAUSE 32779
#define ID_STOP_PLAYBACK 32780

// Context menu of the site trees.
#define IDR_SITETREE_MENU 132
#define ID_SITETREE_FORWARD 32000
#define ID_SITETREE_EDITSITE 32001
#define ID_SITETREE_DELETESITE 32002
#define ID_SITETREE_NEWFOLDER 32003
#define ID_SITETREE_DELETEFOLDER 32005
#define ID_SITETREE_RENAMEFOLDER 32006
#define ID_SITETREE_FOLDERCOLOR_FIRST 32010
#define ID_SITETREE_FOLDERCOLOR_LAST 32060

// Article menu of the notice display.
#define IDR_ARTICLE_MENU 156
#define ID_PREV_ARTICLE 32789
#define ID_NEXT_ARTICLE 32790
#define ID_PAUSE_ARTICLE 32791

// Commands of the frame's wizard menu (the class library's standard ids; never reachable).
#define ID_FRAME_FILE_NEW 0xE100
#define ID_FRAME_FILE_OPEN 0xE101
#define ID_FRAME_FILE_SAVE 0xE103
#define ID_FRAME_APP_EXIT 0xE141
#define ID_FRAME_EDIT_UNDO 0xE12B
#define ID_FRAME_EDIT_CUT 0xE123
#define ID_FRAME_EDIT_COPY 0xE122
#define ID_FRAME_EDIT_PASTE 0xE125
#define ID_FRAME_APP_ABOUT 0xE140
