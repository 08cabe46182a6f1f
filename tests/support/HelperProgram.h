#pragma once

#include "Application.h"

#include <QApplication>

// The start that the helper programs the tests run in processes of their own share: Qt, and the
// program's application on the hive file named by their one argument. A helper started without it
// exits at once with code 20.
class HelperProgram {
public:
    HelperProgram(int& argc, char** argv);

private:
    QApplication qt_;

public:
    ScopedApplication application;
};
