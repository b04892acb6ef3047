// Resource and control ids of WndKelmira, shared by the resource script and the code.
#pragma once

#define IDC_EDIT 100

#define IDI_MAIN 101
#define IDI_SMALL 102

#define IDR_MAINMENU 201
#define IDM_ANALYZE_BITMAP 202
#define IDM_ANALYZE_ICON 203
#define IDM_EXIT 204

#define IDC_STATUSBAR 301
