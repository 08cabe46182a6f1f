#include "TestSupport.h"

#include <QApplication>

QObject* NewTestRegFile();
QObject* NewTestRegistryAccessor();
#ifdef _WIN32
KIOSK_TEST_MAIN(NewTestRegFile(), NewTestRegistryAccessor())
#else
QObject* NewTestHiveFileRegistry();
KIOSK_TEST_MAIN(NewTestRegFile(), NewTestRegistryAccessor(), NewTestHiveFileRegistry())
#endif
