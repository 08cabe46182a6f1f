// Started by the placement test on a display with a window manager: runs start-up on the registry
// file named by its argument (a record naming a data source that does not exist, so the dialog
// opens), lets the message loop show the window, and once the window manager has framed it prints
//   FRAME x y width height SCREEN x y width height
// then presses 修改数据库连接参数 and, once the window has settled again, prints
//   EXPANDED x y width height CLIENT x y width height
// (the frame, then the client area). Exit code 40 when it printed both.
#include "Application.h"
#include "HelperProgram.h"
#include "Startup.h"
#include "TestSupport.h"
#include "frmDbPara.h"

#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

void Print(const char* what, const QRect& rect)
{
    std::printf("%s %d %d %d %d ", what, rect.x(), rect.y(), rect.width(), rect.height());
}

} // namespace

int main(int argc, char** argv)
{
    HelperProgram program(argc, argv);
    MessageBoxRecorder messages;
    StartUp();
    int code = 21;
    QTimer watch;
    int waited = 0;
    int steadyFor = 0;
    bool expanded = false;
    QRect last;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* window = Application->MainForm();
        const bool framed = window->isVisible() && window->frameGeometry().size() != window->size();
        waited += 50;
        steadyFor = framed && window->frameGeometry() == last ? steadyFor + 50 : 0;
        last = window->frameGeometry();
        if (waited > 15000) {
            window->close();
            return;
        }
        // The window has been framed and has stayed where it is for a moment.
        if (steadyFor < 500)
            return;
        if (!expanded) {
            Print("FRAME", window->frameGeometry());
            Print("SCREEN", QGuiApplication::primaryScreen()->availableGeometry());
            expanded = true;
            steadyFor = 0;
            DbPara->btMod->click();
            return;
        }
        Print("EXPANDED", window->frameGeometry());
        Print("CLIENT", window->geometry());
        std::printf("\n");
        code = 40;
        window->close();
    });
    watch.start(50);
    program.application->Run();
    return code;
}
