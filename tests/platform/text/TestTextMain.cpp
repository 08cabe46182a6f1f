/*
 * Builds the text tests' executable from the code page 936 tests alone.
 */
#include "TestSupport.h"

#include <QApplication>

QObject* NewTestCp936();

KIOSK_TEST_MAIN(NewTestCp936())
