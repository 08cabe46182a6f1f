#pragma once

// The Windows API, without the parts and the min and max macros that clash with the rest of the code.
// Include it after the program's own headers: its macros have the names of some of ours.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
