#include "WindowPlacement.h"

#include <QWidget>
#include <QWindow>

#include <optional>

// What the window manager says of a window not yet shown, where the platform can ask it; in
// WindowPlacementX11.cpp on Linux, and nothing elsewhere.
std::optional<QMargins> FrameMarginsFromWindowManager(QWidget& window);

namespace {

QMargins FrameMarginsBeforeShowing(QWidget& window)
{
    window.winId();
    if (const auto margins = FrameMarginsFromWindowManager(window))
        return *margins;
    return window.windowHandle() != nullptr ? window.windowHandle()->frameMargins() : QMargins();
}

} // namespace

QMargins CentreWindowOn(QWidget& window, const QRect& area)
{
    const QMargins margins = FrameMarginsBeforeShowing(window);
    QRect frame = QRect(QPoint(0, 0), window.size()).marginsAdded(margins);
    frame.moveCenter(area.center());
    window.setGeometry(QRect(frame.topLeft() + QPoint(margins.left(), margins.top()), window.size()));
    return margins;
}
