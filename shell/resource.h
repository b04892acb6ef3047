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

#ifdef __cplusplus
// The numbers themselves are fixed: a driver posts the commands and finds the controls by them,
// and the tests name them through this header. Pinned here, once; the resource compiler, which
// is no C++ compiler, skips these lines.
static_assert(IDC_EDIT == 100, "IDC_EDIT");
static_assert(IDI_MAIN == 101, "IDI_MAIN");
static_assert(IDI_SMALL == 102, "IDI_SMALL");
static_assert(IDR_MAINMENU == 201, "IDR_MAINMENU");
static_assert(IDM_ANALYZE_BITMAP == 202, "IDM_ANALYZE_BITMAP");
static_assert(IDM_ANALYZE_ICON == 203, "IDM_ANALYZE_ICON");
static_assert(IDM_EXIT == 204, "IDM_EXIT");
static_assert(IDC_STATUSBAR == 301, "IDC_STATUSBAR");
#endif
