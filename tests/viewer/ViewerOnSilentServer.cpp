// Started by the viewer tests: opens the viewer on the data source named by its argument, whose
// server stops answering after the login, closes the window as a user would, and ends as the
// program does, with what it holds destroyed. Exit code 40 when the one error box was shown and the
// message loop ended (a code that neither a crash nor a sanitizer report gives).
#include "ApplicationTitle.h"
#include "LibraryDatabase.h"
#include "TestSupport.h"
#include "frmKestruneMain.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 20;
    QApplication qt(argc, argv);
    LibraryDatabase database(argv[1], 1);
    int code = 0;
    {
        ScopedApplication application;
        application->Initialize();
        application->Title = ApplicationTitle();
        MessageBoxRecorder messages;
        application->CreateForm(KestruneMain);
        QTimer::singleShot(0, [] { KestruneMain->close(); });
        code = application->Run();
        if (code == 0 && messages.boxes.size() == 1 &&
            messages.boxes[0].text.find("has sent nothing") != std::string::npos)
            code = 40;
    }
    return code;
}
