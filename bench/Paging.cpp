// Paging through the kiosk list in the viewer, as an operator does with the keyboard, on the X display
// in DISPLAY: the time of each step, from the key to the grid's new picture drawn by the X server (a
// round trip to the server after the repaint waits for it). The walk down a page at a time to the
// end, Ctrl+End, up a page at a time and Ctrl+Home is made three times; the first pass shows what a
// person meets first, later ones what comes back. For the slowest single step it also gives what
// tells why it was slow: the processor time the program spent on it, the page faults it took, and
// how often the kernel took the processor away from it (involuntary context switches).
//   bench_paging DATA_SOURCE USER PASSWORD
#include "Application.h"
#include "Database.h"
#include "frmKestruneMain.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <xcb/xcb.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

struct Step {
    std::string key;
    int pass = 0;
    double wallMs = 0;
    double cpuMs = 0;
    long pageFaults = 0;
    long preempted = 0;
};

double ThreadCpuMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

rusage ThreadUsage()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage;
}

// Waits until the X server has handled everything sent so far.
void SyncWithServer()
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    auto* connection = x11->connection();
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    int qtArgumentCount = 1;
    QApplication qt(qtArgumentCount, argv);
    if (qt.nativeInterface<QNativeInterface::QX11Application>() == nullptr)
        return 2; // an X display is needed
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
    SyncWithServer();

    constexpr int kPasses = 3;
    std::vector<Step> steps;
    for (int pass = 1; pass <= kPasses; ++pass) {
        const auto step = [&](const char* name, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            const auto usageBefore = ThreadUsage();
            const double cpuBefore = ThreadCpuMs();
            const auto started = std::chrono::steady_clock::now();
            QTest::keyClick(grid, key, modifiers);
            grid->repaint();
            SyncWithServer();
            const auto usageAfter = ThreadUsage();
            steps.push_back(
                Step{name, pass,
                     std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count(),
                     ThreadCpuMs() - cpuBefore, usageAfter.ru_minflt - usageBefore.ru_minflt,
                     usageAfter.ru_nivcsw - usageBefore.ru_nivcsw});
        };
        for (int i = 0; i < 300; ++i)
            step("Page Down", Qt::Key_PageDown);
        const int afterPaging = grid->currentIndex().row();
        step("Ctrl+End", Qt::Key_End, Qt::ControlModifier);
        const int atTheEnd = grid->currentIndex().row();
        for (int i = 0; i < 300; ++i)
            step("Page Up", Qt::Key_PageUp);
        step("Ctrl+Home", Qt::Key_Home, Qt::ControlModifier);
        if (afterPaging < 300 || atTheEnd != grid->model()->rowCount() - 1)
            return 1; // the keys did not move through the list
    }
    std::vector<double> times;
    for (const auto& s : steps)
        times.push_back(s.wallMs);
    std::sort(times.begin(), times.end());
    const auto slowest =
        *std::max_element(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.wallMs < b.wallMs; });
    std::printf("| %s | %d | %zu × %d | %.2f ms | %.2f ms | %.2f ms: %s, pass %d; %.2f ms of processor time, %ld page "
                "faults, %ld times preempted |\n",
                argv[1], grid->model()->rowCount(), steps.size() / kPasses, kPasses, times[times.size() / 2],
                times[times.size() * 99 / 100], slowest.wallMs, slowest.key.c_str(), slowest.pass, slowest.cpuMs,
                slowest.pageFaults, slowest.preempted);
    return 0;
}
