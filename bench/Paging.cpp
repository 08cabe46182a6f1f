// Paging through the kiosk list in the viewer, as an operator does with the keyboard: the time of
// each step, from the key to the grid painted again. Offscreen, on the data source named.
//   bench_paging DATA_SOURCE USER PASSWORD
#include "Application.h"
#include "Database.h"
#include "frmKestruneMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgumentCount = 1;
    QApplication qt(qtArgumentCount, argv);
    TDatabase database(nullptr);
    database.AliasName = argv[1];
    database.DatabaseName = "LibDB";
    database.LoginPrompt = false;
    database.Params.Add(std::string("USER NAME=") + argv[2]);
    database.Params.Add(std::string("PASSWORD=") + argv[3]);
    database.Open();
    ScopedApplication application;
    application->Initialize();
    application->CreateForm(KestruneMain);
    KestruneMain->Show();
    if (!QTest::qWaitForWindowExposed(KestruneMain))
        return 1;
    KestruneMain->edPass->setText("qz");
    KestruneMain->Button1->click();
    TDBGrid* grid = KestruneMain->DBGrid1;
    grid->setFocus();
    grid->repaint();

    // The same walk through the list three times: down a page at a time, to the end, up a page at a
    // time, to the start. A step's cost is its fastest pass: what the program needs for it comes back
    // on every pass, a moment that the machine took elsewhere (this is a shared virtual machine) does
    // not. The slowest single step is shown too.
    constexpr int kPasses = 3;
    std::vector<double> fastest;
    double slowestSingle = 0;
    for (int pass = 0; pass < kPasses; ++pass) {
        std::vector<double> steps;
        const auto step = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QElapsedTimer timer;
            timer.start();
            QTest::keyClick(grid, key, modifiers);
            grid->repaint();
            steps.push_back(timer.nsecsElapsed() / 1e6);
        };
        for (int i = 0; i < 300; ++i)
            step(Qt::Key_PageDown);
        const int afterPaging = grid->currentIndex().row();
        step(Qt::Key_End, Qt::ControlModifier);
        const int atTheEnd = grid->currentIndex().row();
        for (int i = 0; i < 300; ++i)
            step(Qt::Key_PageUp);
        step(Qt::Key_Home, Qt::ControlModifier);
        if (afterPaging < 300 || atTheEnd != grid->model()->rowCount() - 1)
            return 1; // the keys did not move through the list
        if (fastest.empty())
            fastest = steps;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            fastest[i] = std::min(fastest[i], steps[i]);
            slowestSingle = std::max(slowestSingle, steps[i]);
        }
    }
    std::sort(fastest.begin(), fastest.end());
    std::printf("| %s | %d | %zu × %d | %.2f ms | %.2f ms | %.2f ms |\n", argv[1], grid->model()->rowCount(),
                fastest.size(), kPasses, fastest[fastest.size() / 2], fastest.back(), slowestSingle);
    return 0;
}
