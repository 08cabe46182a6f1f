#pragma once

// The Windows API, without the parts and the min and max macros that clash with the rest of the code,
// and without its macros that have the names of some of the program's own.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "NoWindowsMacros.h"
