/*
 * Builds one executable of the registry-file and accessor tests, plus the regedit import tests on
 * Windows or the hive-file registry tests elsewhere.
 */
#include "TestSupport.h"

#include <QApplication>

QObject* NewTestRegFile();
QObject* NewTestRegistryAccessor();
#ifdef _WIN32
QObject* NewTestRegeditImport();
KIOSK_TEST_MAIN(NewTestRegFile(), NewTestRegistryAccessor(), NewTestRegeditImport())
#else
QObject* NewTestHiveFileRegistry();
KIOSK_TEST_MAIN(NewTestRegFile(), NewTestRegistryAccessor(), NewTestHiveFileRegistry())
#endif
