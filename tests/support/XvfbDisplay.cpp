#include "XvfbDisplay.h"

#include <QImage>
#include <QStandardPaths>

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
    server_.start(xvfb,
                  {"-displayfd", "1", "-screen", "0", QString("%1x%2x24").arg(screen.width()).arg(screen.height()),
                   "-dpi", QString::number(dotsPerInch), "-nolisten", "tcp"});
    if (!server_.waitForStarted(kStartMs))
        return;
    while (!server_.canReadLine() && server_.waitForReadyRead(kStartMs)) {
    }
    const QByteArray number = server_.readLine().trimmed();
    if (!number.isEmpty())
        name_ = ":" + QString::fromLatin1(number);
}

XvfbDisplay::~XvfbDisplay()
{
    server_.kill();
    server_.waitForFinished();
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
