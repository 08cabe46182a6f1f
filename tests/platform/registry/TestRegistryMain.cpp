#include "TestSupport.h"

#include <QApplication>

QObject* NewTestRegFile();
QObject* NewTestHiveFileRegistry();

KIOSK_TEST_MAIN(NewTestRegFile(), NewTestHiveFileRegistry())
