// The settings dialog's resource and control numbers, shared by its
// template (settings.rc) and its code (settings_win32.cpp).
#pragma once

#define SETTINGS_DIALOG 100
#define SETTINGS_FILE 101
#define SETTINGS_CHOOSE 102
#define SETTINGS_REPORT 103
#define SETTINGS_RATE 104
// The screensaver's name in Windows' Screen Saver settings: string 1.
#define SAVER_DESCRIPTION 1
