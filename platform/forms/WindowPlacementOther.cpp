#include <QMargins>
#include <QWidget>

#include <optional>

// Elsewhere the platform knows a window's frame once the window exists.
std::optional<QMargins> FrameMarginsFromWindowManager(QWidget&)
{
    return std::nullopt;
}
