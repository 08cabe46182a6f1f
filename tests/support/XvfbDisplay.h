#pragma once

#include <QProcess>
#include <QSize>
#include <QString>

// A private X server for the length of a test. Xvfb picks a free display itself and tells which one
// once it accepts connections, so a test never draws on another program's display.
class XvfbDisplay {
public:
    // Starts the server at a density (its Xft.dpi, which Qt follows); Name() is empty when Xvfb or
    // xrdb is missing or the server did not start.
    explicit XvfbDisplay(QSize screen, int dotsPerInch = 96);
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // ":N", the value for DISPLAY.
    const QString& Name() const { return name_; }
    // This process's environment, with programs sent to this display through Qt's X11 platform.
    QProcessEnvironment Environment() const;
    // The whole screen as ImageMagick's import sees it; a null image when that fails.
    QImage Grab() const;
    // Starts openbox on the display and waits until it manages windows; false when it did not.
    bool StartWindowManager();

private:
    QProcess server_;
    QProcess windowManager_;
    QString name_;
};
