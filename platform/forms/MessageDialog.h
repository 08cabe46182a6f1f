#pragma once

#include <QDialog>
#include <QMessageBox>

class QLabel;

// The program's message box: an icon, the text beside it and one OK button; modal. It is as wide as
// its text, up to two thirds of the screen. A longer text is broken into lines after the punctuation
// that ends a clause, never between two characters of a phrase, as Chinese text would be by a box
// that breaks wherever a line runs out.
class MessageDialog : public QDialog {
    Q_OBJECT

public:
    MessageDialog(const QString& caption, const QString& text, QMessageBox::Icon icon);

    QLabel* TextLabel() const { return text_; }

    // The text broken into lines no wider than the width, where it can be; a clause wider than that
    // stays whole on a line of its own.
    static QString BreakAtClauses(const QString& text, const QFontMetrics& metrics, int width);

private:
    QLabel* text_;
};
