#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

// Where a window goes before it is first shown. A window is placed once, as a whole frame, and the
// program never moves it afterwards; so nothing depends on when a window manager gets round to
// framing it.

// Places a window that has not been shown yet so that its whole frame is centred on an area of the
// screen; the margins of its frame. The frame is asked of the window manager on X11, which tells it
// before the window is mapped, and is known to the platform elsewhere; none where nothing frames
// windows. Creates the window's native window.
QMargins CentreWindowOn(QWidget& window, const QRect& area);
