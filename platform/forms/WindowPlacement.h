#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

// Where a window goes before it is first shown. A window is placed once, as a whole frame, and the
// program never moves it afterwards; so nothing depends on when a window manager gets round to
// framing it.

// The margins of the frame that will be put around a window that has not been shown yet: asked of the
// window manager on X11, which tells them before the window is mapped, and known to the platform
// elsewhere. None where nothing frames windows. Creates the window's native window.
QMargins FrameMarginsBeforeShowing(QWidget& window);

// Places a window that has not been shown yet so that its whole frame is centred on an area of the
// screen; the margins of its frame.
QMargins CentreWindowOn(QWidget& window, const QRect& area);
