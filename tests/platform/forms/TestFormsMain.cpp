#include "TestSupport.h"

#include <QApplication>

QObject* NewTestApplication();
QObject* NewTestMessageDialog();

KIOSK_TEST_MAIN(NewTestApplication(), NewTestMessageDialog())
