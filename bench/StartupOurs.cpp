// Our start-up, up to the list on the screen: the program's own start (the splash while connecting,
// the viewer and its two statements), then the access code entered and the list painted, and the end.
// The record naming the data source is in a registry file of the benchmark's own, written beforehand.
//   bench_startup_ours REGISTRY_FILE
#include "Application.h"
#include "HiveFileRegistry.h"
#include "Startup.h"
#include "frmKestruneMain.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    int qtArgumentCount = 1;
    QApplication qt(qtArgumentCount, argv);
    SetMachineHiveFile(argv[1]);
    ScopedApplication application;
    StartUp();
    if (KestruneMain == nullptr)
        return 1;
    QTimer::singleShot(0, [] {
        while (!KestruneMain->windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        KestruneMain->repaint();
        KestruneMain->edPass->setText("qz");
        KestruneMain->Button1->click();
        KestruneMain->repaint();
        KestruneMain->Close();
    });
    return Application->Run();
}
