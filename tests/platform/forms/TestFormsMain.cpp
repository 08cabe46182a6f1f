#include "TestSupport.h"

#include <QApplication>

QObject* NewTestApplication();

KIOSK_TEST_MAIN(NewTestApplication())
