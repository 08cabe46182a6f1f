#include "Forms.h"

#include "Application.h"
#include "DBGrid.h"
#include "MessageDialog.h"
#include "StoredComponents.h"
#include "WindowPlacement.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdlib>

namespace {

// The Song face draws "*" as a grey speck at the top of the box. A password box shows nothing but its
// mask, so it takes it from a face whose asterisk reads as one, at the same size.
constexpr const char* kMaskFaces = "\"DejaVu Sans\", Verdana, Tahoma, Arial";

QRect Divided(const QRect& rect, qreal ratio)
{
    return QRect(qRound(rect.x() / ratio), qRound(rect.y() / ratio), qRound(rect.width() / ratio),
                 qRound(rect.height() / ratio));
}

} // namespace

TForm::TForm(TComponent* owner) : QWidget(nullptr), TComponent(owner)
{
    InstallWindowRoles();
}

TForm::~TForm() = default;

void SetLabelCaption(QLabel* label, const QString& caption)
{
    label->setText(caption);
    const QRect stored = label->geometry();
    const QSize fitted = label->sizeHint();
    const int left = label->alignment().testFlag(Qt::AlignRight) ? stored.right() + 1 - fitted.width() : stored.left();
    label->setGeometry(left, stored.top(), fitted.width(), fitted.height());
}

void TForm::ApplyFormProperties()
{
    // A font given as a face and a height (negative: in pixels, without internal leading), as the
    // layouts of forms that keep their pixels store it.
    for (QWidget* child : findChildren<QWidget*>()) {
        if (!child->property("FontHeight").isValid())
            continue;
        QFont font = child->font();
        font.setFamily(child->property("FontName").toString());
        font.setPixelSize(std::abs(child->property("FontHeight").toInt()));
        child->setFont(font);
    }
    // Before the labels size themselves, so that they fit their captions in the fonts they show.
    if (property("Scaled").isValid() && !property("Scaled").toBool())
        KeepLayoutPixels();
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label->pixmap().isNull())
            SetLabelCaption(label, label->text());
    }
    // The window does not exist on the screen yet, so its flags are only noted; setting them the
    // usual way would reparent the whole form for nothing.
    const auto borderStyle = property("BorderStyle").toString();
    if (borderStyle == "bsNone") {
        overrideWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
        setFixedSize(size());
    } else if (borderStyle == "bsDialog") {
        overrideWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowCloseButtonHint);
        setFixedSize(size());
    }
    centerOnScreen_ = property("Position").toString() == "poScreenCenter";
    for (QLineEdit* box : findChildren<QLineEdit*>()) {
        if (box->echoMode() != QLineEdit::Password)
            continue;
        QString sheet = box->styleSheet().trimmed();
        if (!sheet.isEmpty() && !sheet.endsWith(';'))
            sheet += ';';
        box->setStyleSheet(sheet + QStringLiteral(" font-family: %1;").arg(kMaskFaces));
    }
    if (property("KeyPreview").toBool()) {
        for (QWidget* child : findChildren<QWidget*>())
            child->installEventFilter(this);
    }
}

bool TForm::eventFilter(QObject* watched, QEvent* event)
{
    // A key event goes to the focused control first and then up through its parents; the form sees it
    // once, at the control.
    if (event->type() != QEvent::KeyPress || !OnKeyPress || watched != QApplication::focusWidget())
        return false;
    const auto* keyEvent = static_cast<QKeyEvent*>(event);
    const bool enter = keyEvent->key() == Qt::Key_Return || keyEvent->key() == Qt::Key_Enter;
    if (enter && qobject_cast<QAbstractButton*>(watched) != nullptr)
        return false;
    const QString text = keyEvent->text();
    if (text.size() != 1 || text[0].unicode() > 0x7F)
        return false;
    char key = static_cast<char>(text[0].unicode());
    RunEventHandler([this, &key] { OnKeyPress(this, key); });
    return key == '\0'; // a handler that clears the key consumes it
}

void TForm::Perform(unsigned message, unsigned long wParam, long)
{
    if (message == WM_NEXTDLGCTL)
        focusNextPrevChild(wParam == 0);
}

void TForm::ReadComponents(const QString& resource, const std::function<void()>& bind)
{
    const auto grids = findChildren<TDBGrid*>();
    ReadStoredComponents(*this, resource, [&] {
        for (TDBGrid* grid : grids)
            grid->LinkDataSource(*this);
        bind();
    });
    for (TDBGrid* grid : grids)
        grid->Withdraw();
}

void TForm::Show()
{
    if (!placed_) {
        if (const QScreen* screen = QGuiApplication::primaryScreen(); centerOnScreen_ && screen != nullptr)
            frameMargins_ = CentreWindowOn(*this, screen->availableGeometry());
    }
    placed_ = true;
    show();
    activateWindow();
}

void TForm::KeepLayoutPixels()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen != nullptr ? screen->devicePixelRatio() : 1.0;
    if (qFuzzyCompare(ratio, 1.0))
        return;
    layoutRatio_ = ratio;
    for (QWidget* child : findChildren<QWidget*>()) {
        child->setGeometry(Divided(child->geometry(), ratio));
        QFont font = child->font();
        if (font.pixelSize() > 0) {
            font.setPointSizeF(font.pixelSize() / ratio * 72.0 / child->logicalDpiY());
            child->setFont(font);
        }
        auto* label = qobject_cast<QLabel*>(child);
        if (label != nullptr && !label->pixmap().isNull()) {
            QPixmap picture = label->pixmap();
            picture.setDevicePixelRatio(ratio);
            label->setPixmap(picture);
        }
    }
    setFixedSize(Divided(rect(), ratio).size());
}

void TForm::Refresh()
{
    // On a real display the window must be mapped and exposed before a paint reaches the screen; only
    // what that needs is processed, never the user's input.
    constexpr int kExposeWaitMs = 2000;
    QTimer deadline; // also wakes the wait below when nothing else does
    deadline.setSingleShot(true);
    deadline.start(kExposeWaitMs);
    const QWindow* window = windowHandle();
    while (window != nullptr && !window->isExposed() && deadline.isActive())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    repaint();
}

void TForm::Close()
{
    close();
}

void TForm::DoCreate(const std::function<void()>& handler)
{
    RunEventHandler(handler);
}

void TForm::RunEventHandler(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        Application->ShowException(error);
    }
}

void TForm::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (Application != nullptr && Application->MainForm() == this)
        Application->Terminate();
}

namespace {

QAccessibleInterface* WindowRole(const QString&, QObject* object)
{
    if (auto* form = qobject_cast<TForm*>(object))
        return new QAccessibleWidget(
            form, form->property("AccessibleRole").toString() == "dialog" ? QAccessible::Dialog : QAccessible::Window);
    if (auto* box = qobject_cast<MessageDialog*>(object))
        return new QAccessibleWidget(box, QAccessible::AlertMessage);
    return nullptr;
}

} // namespace

void InstallWindowRoles()
{
    static const bool installed = (QAccessible::installFactory(WindowRole), true);
    (void)installed;
}
