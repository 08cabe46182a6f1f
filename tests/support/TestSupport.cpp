/*
 * Helpers for the GUI tests: a runner for several QTest objects, objects that record message
 * boxes, shown windows or standard error while they live, pixel measures over images and widget
 * grabs, and walks of the accessibility tree and of a window's focusable controls. Each recorder
 * installs a handler, an application-wide event filter or a redirected descriptor in its
 * constructor and removes it in its destructor, so its lifetime bounds what it catches.
 */
#include "TestSupport.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>

#include <cstdio>

#include <unistd.h>

int RunTestObjects(int argc, char** argv, std::initializer_list<QObject*> objects)
{
    int failures = 0;
    for (QObject* object : objects) {
        // Every object runs even after another fails; the summed failure counts are folded into 0
        // or 1. Each object is deleted after its run, so the caller passes ownership here.
        failures += QTest::qExec(object, argc, argv);
        delete object;
    }
    return failures == 0 ? 0 : 1;
}

MessageBoxRecorder::MessageBoxRecorder()
{
    // Each box is answered with kOkPressed without being shown; the handler writes into this
    // object, so the destructor must remove it.
    SetMessageBoxHandler([this](const MessageBoxRequest& request) {
        boxes.push_back(request);
        return kOkPressed;
    });
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    SetMessageBoxHandler(nullptr);
}

ShownWindows::ShownWindows()
{
    qApp->installEventFilter(this);
}

ShownWindows::~ShownWindows()
{
    qApp->removeEventFilter(this);
}

bool ShownWindows::eventFilter(QObject* watched, QEvent* event)
{
    // Only Show events of top-level widgets are recorded; returning false lets every event reach
    // its receiver as usual.
    if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
        names << watched->objectName();
    return false;
}

QStringList LiveWindows()
{
    QStringList names;
    for (const QWidget* widget : QApplication::topLevelWidgets())
        names << widget->objectName();
    return names;
}

int CountPoints(const QRect& area, const std::function<bool(const QPoint&)>& test)
{
    int count = 0;
    // QRect's right and bottom are inclusive, so a 3×2 area tests six points.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += test(QPoint(x, y));
    return count;
}

Ink InkWithin(const QImage& image, const QRect& area)
{
    Ink ink;
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // Darkness runs from 0 for white to 1 for black. A gray of 128 adds about 0.5 to the
            // area, and a pixel joins the span from 0.25 on, that is at gray 191 or darker.
            const double darkness = 1.0 - qGray(image.pixel(x, y)) / 255.0;
            ink.area += darkness;
            if (darkness >= 0.25)
                box |= QRect(x, y, 1, 1);
        }
    }
    // With no pixel dark enough, the box stays a null rectangle and the span is 0×0.
    ink.span = box.size();
    return ink;
}

bool IsBlue(const QColor& pixel)
{
    return pixel.blue() > 200 && pixel.red() < 60 && pixel.green() < 60;
}

bool IsRed(const QColor& pixel)
{
    return pixel.red() > 200 && pixel.green() < 80 && pixel.blue() < 80;
}

Ink InkOfBox(QLineEdit* box, const QString& text)
{
    // With the cursor at the start and no focus, the text is shown from its beginning and no caret
    // is drawn; the 3-pixel inset below leaves out the frame.
    box->setText(text);
    box->setCursorPosition(0);
    box->clearFocus();
    const QImage grab = box->grab().toImage();
    return InkWithin(grab, grab.rect().adjusted(3, 3, -3, -3));
}

std::vector<AccessibleNode> AccessibleTree(QObject* root)
{
    std::vector<AccessibleNode> nodes;
    // An explicit stack instead of recursion. Children are pushed last to first so they pop in
    // order, which gives a depth-first walk in tree order; null or invalid interfaces are skipped.
    std::vector<QAccessibleInterface*> pending{QAccessible::queryAccessibleInterface(root)};
    while (!pending.empty()) {
        QAccessibleInterface* node = pending.back();
        pending.pop_back();
        if (node == nullptr || !node->isValid())
            continue;
        QStringList texts;
        for (const auto kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help})
            texts << node->text(kind);
        // A text interface adds its whole content as one more text.
        if (QAccessibleTextInterface* text = node->textInterface())
            texts << text->text(0, text->characterCount());
        nodes.push_back({node->role(), node->state(), node->text(QAccessible::Name), texts, node->object()});
        for (int i = node->childCount() - 1; i >= 0; --i)
            pending.push_back(node->child(i));
    }
    return nodes;
}

QMap<QString, QString> NamesOfFocusableControls(QWidget* window)
{
    QMap<QString, QString> names;
    for (QWidget* control : window->findChildren<QWidget*>()) {
        bool part = false; // of another control, such as a grid's scroll bars
        // A control is part of another when any ancestor below the window is a scroll area, such
        // as a table view's scroll bars.
        for (QWidget* up = control->parentWidget(); up != window && up != nullptr; up = up->parentWidget())
            part = part || qobject_cast<QAbstractScrollArea*>(up) != nullptr;
        // Results are keyed by object name, so of two controls with the same name only the one
        // found last remains.
        if (!part && (control->focusPolicy() & Qt::TabFocus) && control->isVisibleTo(window) && control->isEnabled())
            names[control->objectName()] = QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name);
    }
    return names;
}

StandardErrorCapture::StandardErrorCapture()
    : path_(folder_.filePath("stderr.txt").toStdString()), file_(std::fopen(path_.c_str(), "wb"))
{
    if (file_ == nullptr)
        qFatal("no file to take standard error");
    // Flushed first, so output buffered earlier still goes to the real standard error and not into
    // the file.
    std::fflush(stderr);
    saved_ = ::dup(2);
    ::dup2(::fileno(file_), 2);
}

StandardErrorCapture::~StandardErrorCapture()
{
    // Flushed again so nothing buffered lands on the restored descriptor; then descriptor 2 is
    // restored, the saved copy closed, and the file closed.
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    std::fclose(file_);
}

QStringList StandardErrorCapture::Lines() const
{
    // Flushes standard error so that everything buffered so far is in the file before it is read.
    std::fflush(stderr);
    QFile written(QString::fromStdString(path_));
    if (!written.open(QIODevice::ReadOnly))
        return {};
    // Carriage returns are removed and empty lines dropped.
    return QString::fromLocal8Bit(written.readAll()).remove('\r').split('\n', Qt::SkipEmptyParts);
}

QStringList AdministratorLines(const StandardErrorCapture& capture, const QString& program)
{
    // Keeps only lines that begin with the program name and ": ", and strips that prefix: "app: no
    // database" becomes "no database".
    const QString prefix = program + ": ";
    QStringList lines;
    for (const auto& line : capture.Lines()) {
        if (line.startsWith(prefix))
            lines << line.mid(prefix.size());
    }
    return lines;
}
