/*
 * Runs the application, message dialog and grid test objects under one main.
 */
#include "TestSupport.h"

#include <QApplication>

QObject* NewTestApplication();
QObject* NewTestMessageDialog();
QObject* NewTestDBGrid();

KIOSK_TEST_MAIN(NewTestApplication(), NewTestMessageDialog(), NewTestDBGrid())
