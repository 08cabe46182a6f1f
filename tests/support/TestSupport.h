#pragma once

#include "Application.h"
#include "HiveFixture.h"
#include <QObject>

#include <QAccessible>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

// Runs each test object in turn with QTest's own arguments; non-zero when any of them failed.
int RunTestObjects(int argc, char** argv, std::initializer_list<QObject*> objects);

// Answers every message box at once and remembers it.
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    std::vector<MessageBoxRequest> boxes;
};

// What the process writes to its standard error while this lives: file descriptor 2 goes into a file
// of its own meanwhile.
class StandardErrorCapture {
public:
    StandardErrorCapture();
    ~StandardErrorCapture();
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;
    // The lines written so far, in the locale's encoding.
    QStringList Lines() const;

private:
    QTemporaryDir folder_;
    std::string path_;
    std::FILE* file_;
    int saved_ = -1;
};

// The lines a program wrote for the administrator with LogForAdministrator, without its name.
QStringList AdministratorLines(const StandardErrorCapture& capture,
                               const QString& program = QCoreApplication::applicationName());

// Remembers the object name of every window as it is shown.
class ShownWindows : public QObject {
public:
    ShownWindows();
    ~ShownWindows() override;
    QStringList names;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// How many points of an area pass a test.
int CountPoints(const QRect& area, const std::function<bool(const QPoint&)>& test);
// Tests for pure blue and pure red, as the layouts use them for texts.
bool IsBlue(const QColor& pixel);
bool IsRed(const QColor& pixel);

// The ink of dark marks on a light ground within an area: the size of the box around the pixels at
// least a quarter dark, and the dark area in pixels, each pixel counting by how dark it is.
struct Ink {
    QSize span;
    double area = 0;
};
Ink InkWithin(const QImage& image, const QRect& area);
// The ink inside a line edit's frame once it holds the text, without focus (so without its cursor).
Ink InkOfBox(QLineEdit* box, const QString& text);

// Top-level widgets that still exist, by object name.
QStringList LiveWindows();

// One object of the accessibility tree, as assistive technology reads it.
struct AccessibleNode {
    QAccessible::Role role;
    QAccessible::State state;
    QString name;
    QStringList texts; // its name, description, value, help and text
    QObject* object;
};
// The accessibility tree below an object, depth first; below the application, every window's.
std::vector<AccessibleNode> AccessibleTree(QObject* root);
// The names of the controls of a window that take the focus by keyboard and are not hidden.
QMap<QString, QString> NamesOfFocusableControls(QWidget* window);

#define KIOSK_TEST_MAIN(...)                                                                                           \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        QApplication app(argc, argv);                                                                                  \
        return RunTestObjects(argc, argv, {__VA_ARGS__});                                                              \
    }
