#pragma once

// The icon group of the program; the window class shows it.
#define IDI_APP_ICON 101
