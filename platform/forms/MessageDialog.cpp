/*
 * Builds a modal message box with an optional icon, the message text and one OK button. The text
 * is broken at clause ends to fit two thirds of the screen's width. On its first showing, the box
 * centres itself on its owner's frame, or on the screen when it has none. Each time it is shown,
 * it notifies assistive technology with an alert, and a critical box also sounds the error alert.
 * The copy shortcut puts the title, message and button as plain text on the clipboard.
 */
#include "MessageDialog.h"

#include "Forms.h"
#include "WindowPlacement.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#ifdef _WIN32
#include "WinApi.h"
#endif

namespace {

// Where a line may end: after the punctuation that closes a Chinese clause, or after a space (Latin
// text, whose full stops also stand inside names such as file names).
bool EndsClause(QChar character)
{
    return QStringView(u"，。！？；：、 ").contains(character);
}

// The system's error alert: Windows' error sound, elsewhere the display's bell.
void SoundErrorAlert()
{
#ifdef _WIN32
    MessageBeep(MB_ICONHAND);
#else
    QApplication::beep();
#endif
}

// What the icon says, for those who cannot see it.
QString IconName(QMessageBox::Icon icon)
{
    // Every icon other than Critical, Warning and Question included, gets the information name.
    switch (icon) {
    case QMessageBox::Critical:
        return QString::fromUtf8("错误");
    default:
        return QString::fromUtf8("提示");
    }
}

QStyle::StandardPixmap PixmapFor(QMessageBox::Icon icon)
{
    // As in IconName, every icon except Critical falls back to the information picture.
    switch (icon) {
    case QMessageBox::Critical:
        return QStyle::SP_MessageBoxCritical;
    default:
        return QStyle::SP_MessageBoxInformation;
    }
}

} // namespace

// Each paragraph is filled clause by clause. A clause moves to a new line when adding it would
// make the current line wider than width. For example, with width 100, a 60-pixel line followed by
// a 50-pixel clause (110) starts a new line. A clause wider than width on its own is never cut. An
// empty paragraph stays an empty line.
QString MessageDialog::BreakAtClauses(const QString& text, const QFontMetrics& metrics, int width)
{
    QStringList lines;
    for (const QString& paragraph : text.split('\n')) {
        QString line;
        QString clause;
        const auto place = [&] {
            if (clause.isEmpty())
                return;
            if (!line.isEmpty() && metrics.horizontalAdvance(line + clause) > width) {
                lines << line;
                line.clear();
            }
            line += clause;
            clause.clear();
        };
        for (const QChar character : paragraph) {
            clause += character;
            if (EndsClause(character))
                place();
        }
        // Places the trailing text after the last clause end.
        place();
        lines << line;
    }
    return lines.join('\n');
}

MessageDialog::MessageDialog(QWidget* owner, const QString& caption, const QString& text, QMessageBox::Icon icon)
    : QDialog(owner), owner_(owner), icon_(icon), message_(text), text_(new QLabel(this))
{
    InstallWindowRoles();
    setWindowTitle(caption);
    setModal(true);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // For example, an available width of 1920 gives 1280; with no screen, the limit is 600.
    const int widest = screen != nullptr ? screen->availableGeometry().width() * 2 / 3 : 600;
    text_->setText(BreakAtClauses(text, text_->fontMetrics(), widest));
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* picture = new QLabel(this);
    // With no icon, the empty label still holds its place in the row.
    if (icon != QMessageBox::NoIcon) {
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        picture->setPixmap(style()->standardIcon(PixmapFor(icon), nullptr, this).pixmap(size, size));
        picture->setAccessibleName(IconName(icon));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->setCenterButtons(true);
    // Kept so that AsText can include the button's caption.
    button_ = buttons->button(QDialogButtonBox::Ok);
    button_->setText(QString::fromUtf8("确定"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(picture, 0, Qt::AlignTop);
    row->addWidget(text_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // The dialog takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString MessageDialog::AsText() const
{
    const QString rule = QStringLiteral("---------------------------\n");
    return rule + windowTitle() + "\n" + rule + message_ + "\n" + rule + button_->text() + "   \n" + rule;
}

void MessageDialog::keyPressEvent(QKeyEvent* event)
{
    // The copy shortcut is handled here and not passed on to the dialog.
    if (event->matches(QKeySequence::Copy)) {
        QGuiApplication::clipboard()->setText(AsText());
        return;
    }
    QDialog::keyPressEvent(event);
}

void MessageDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (icon_ == QMessageBox::Critical)
        SoundErrorAlert();
    // Sent on every showing, not only the first.
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void MessageDialog::setVisible(bool visible)
{
    // Placement happens once. Polishing and activating the layout first gives the final size to
    // centre. With neither an owner nor a screen, the window keeps its default position.
    if (visible && !placed_) {
        placed_ = true;
        ensurePolished();
        layout()->activate();
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (owner_ != nullptr)
            CentreWindowOn(*this, owner_->frameGeometry());
        else if (screen != nullptr)
            CentreWindowOn(*this, screen->availableGeometry());
    }
    QDialog::setVisible(visible);
}
