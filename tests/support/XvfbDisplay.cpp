#include "XvfbDisplay.h"

#include <QImage>
#include <QStandardPaths>
#include <QThread>

namespace {
constexpr int kStartMs = 10000;
}

XvfbDisplay::XvfbDisplay(QSize screen, int dotsPerInch)
{
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty())
        return;
    // With -displayfd the server chooses a free display and writes its number to standard output
    // once it is ready for clients.
    // -noreset: the server keeps its resources (Xft.dpi below) when a client disconnects; -br: a
    // black screen behind the windows.
    server_.start(xvfb,
                  {"-displayfd", "1", "-screen", "0", QString("%1x%2x24").arg(screen.width()).arg(screen.height()),
                   "-dpi", QString::number(dotsPerInch), "-br", "-noreset", "-nolisten", "tcp"});
    if (!server_.waitForStarted(kStartMs))
        return;
    while (!server_.canReadLine() && server_.waitForReadyRead(kStartMs)) {
    }
    const QByteArray number = server_.readLine().trimmed();
    if (number.isEmpty())
        return;
    name_ = ":" + QString::fromLatin1(number);
    // Qt takes a screen's density from the Xft.dpi resource, as desktops set it.
    QProcess resources;
    resources.start("xrdb", {"-nocpp", "-display", name_, "-merge", "-"});
    resources.waitForStarted(kStartMs);
    resources.write(QByteArray("Xft.dpi: ") + QByteArray::number(dotsPerInch) + "\n");
    resources.waitForBytesWritten(kStartMs);
    resources.closeWriteChannel();
    if (!resources.waitForFinished(kStartMs) || resources.exitCode() != 0)
        name_.clear();
}

QProcessEnvironment XvfbDisplay::Environment() const
{
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", name_);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    return environment;
}

bool XvfbDisplay::StartWindowManager()
{
    const QString openbox = QStandardPaths::findExecutable("openbox");
    if (name_.isEmpty() || openbox.isEmpty())
        return false;
    windowManager_.setProcessEnvironment(Environment());
    windowManager_.start(openbox, {"--sm-disable"});
    if (!windowManager_.waitForStarted(kStartMs))
        return false;
    // A window manager that supports the standard hints says so on the root window once it runs.
    for (int waited = 0; waited < kStartMs; waited += 100) {
        QProcess check;
        check.start("xprop", {"-display", name_, "-root", "_NET_SUPPORTING_WM_CHECK"});
        if (check.waitForFinished(kStartMs) && check.readAllStandardOutput().contains("window id"))
            return true;
        QThread::msleep(100);
    }
    return false;
}

XvfbDisplay::~XvfbDisplay()
{
    windowManager_.terminate();
    windowManager_.waitForFinished(kStartMs);
    server_.terminate(); // lets it remove its lock file and socket
    if (!server_.waitForFinished(kStartMs))
        server_.kill();
}

QImage XvfbDisplay::Grab() const
{
    const QString import = QStandardPaths::findExecutable("import");
    QImage screen;
    if (name_.isEmpty() || import.isEmpty())
        return screen;
    QProcess grab;
    grab.start(import, {"-display", name_, "-window", "root", "png:-"});
    if (grab.waitForFinished(kStartMs))
        screen.loadFromData(grab.readAllStandardOutput(), "PNG");
    return screen;
}
