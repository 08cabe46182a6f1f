#include "MessageDialog.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Where a line may end: after the punctuation that closes a Chinese clause, or after a space (Latin
// text, whose full stops also stand inside names such as file names).
bool EndsClause(QChar character)
{
    return QStringView(u"，。！？；：、 ").contains(character);
}

QStyle::StandardPixmap PixmapFor(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::Critical:
        return QStyle::SP_MessageBoxCritical;
    case QMessageBox::Warning:
        return QStyle::SP_MessageBoxWarning;
    case QMessageBox::Question:
        return QStyle::SP_MessageBoxQuestion;
    default:
        return QStyle::SP_MessageBoxInformation;
    }
}

} // namespace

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
        place();
        lines << line;
    }
    return lines.join('\n');
}

MessageDialog::MessageDialog(const QString& caption, const QString& text, QMessageBox::Icon icon)
    : text_(new QLabel(this))
{
    setWindowTitle(caption);
    setModal(true);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int widest = screen != nullptr ? screen->availableGeometry().width() * 2 / 3 : 600;
    text_->setText(BreakAtClauses(text, text_->fontMetrics(), widest));
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* picture = new QLabel(this);
    if (icon != QMessageBox::NoIcon) {
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        picture->setPixmap(style()->standardIcon(PixmapFor(icon), nullptr, this).pixmap(size, size));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->setCenterButtons(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(picture, 0, Qt::AlignTop);
    row->addWidget(text_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
