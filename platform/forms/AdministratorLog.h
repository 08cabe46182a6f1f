#pragma once

#include <string>

// One line for the machine's administrator, where one looks for it: on standard error after the
// program's name (desktop sessions keep standard error in the journal), and on Windows in the
// debugger's output as well. The text is code page 936; its control characters are written as \xNN,
// so that it stays one line.
void LogForAdministrator(const std::string& text);
