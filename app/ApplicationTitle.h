#pragma once

#include "Cp936.h"

#include <string>

// The application title: the taskbar text and the caption of the standard error box.
inline const std::string& ApplicationTitle()
{
    static const std::string title = Cp936::Literal("查询自助终端信息");
    return title;
}
