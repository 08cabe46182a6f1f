/*
 * Runs TestDatabase and TestQuery together in one test program.
 */
#include "TestSupport.h"

#include <QApplication>

QObject* NewTestDatabase();
QObject* NewTestQuery();

KIOSK_TEST_MAIN(NewTestDatabase(), NewTestQuery())
