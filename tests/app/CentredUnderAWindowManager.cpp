// Started by the centring test on a display with a window manager: runs start-up on the registry file
// named by its argument (a record naming a data source that does not exist, so the dialog opens), lets the message loop
// show the window, and once the window manager has framed it prints the frame's middle and the
// screen's as "FRAME x y SCREEN x y". Exit code 40 when it printed them.
#include "Application.h"
#include "HelperProgram.h"
#include "Startup.h"
#include "TestSupport.h"

#include <QScreen>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    HelperProgram program(argc, argv);
    MessageBoxRecorder messages;
    StartUp();
    int code = 21;
    QTimer watch;
    int waited = 0;
    int framedFor = 0;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* window = Application->MainForm();
        const bool framed = window->isVisible() && window->frameGeometry().size() != window->size();
        waited += 50;
        framedFor += framed ? 50 : 0;
        // The frame is known, and a moment later the window has been moved to where it stays.
        if (framedFor > 500 || waited > 10000) {
            const QPoint frame = window->frameGeometry().center();
            const QPoint screen = QGuiApplication::primaryScreen()->availableGeometry().center();
            std::printf("FRAME %d %d SCREEN %d %d\n", frame.x(), frame.y(), screen.x(), screen.y());
            code = framed ? 40 : 22;
            window->close();
        }
    });
    watch.start(50);
    program.application->Run();
    return code;
}
