#pragma once

#include <QDialog>
#include <QMessageBox>

class QAbstractButton;
class QLabel;

// The program's message box, as the system's own: an icon, the text beside it and one button, 确定;
// modal, centred on its owner (on the screen when it has none). It is as wide as its text, up to two
// thirds of the screen. A longer text is broken into lines after the punctuation that ends a clause,
// never between two characters of a phrase, as Chinese text would be by a box that breaks wherever a
// line runs out. Enter, Space and Escape close it; Ctrl+C copies the whole box as text; its text can
// be selected with the mouse. An error box sounds the error alert; every box is an alert to
// assistive technology, its icon named for what it says.
class MessageDialog : public QDialog {
    Q_OBJECT

public:
    MessageDialog(QWidget* owner, const QString& caption, const QString& text, QMessageBox::Icon icon);

    QLabel* TextLabel() const { return text_; }
    QAbstractButton* Button() const { return button_; }
    // The box as Ctrl+C copies it: its caption, its text and its button, between rules.
    QString AsText() const;
    // Showing the box the first time centres it on its owner, or on the screen.
    void setVisible(bool visible) override;

    // The text broken into lines no wider than the width, where it can be; a clause wider than that
    // stays whole on a line of its own.
    static QString BreakAtClauses(const QString& text, const QFontMetrics& metrics, int width);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* owner_;
    bool placed_ = false;
    QMessageBox::Icon icon_;
    QString message_;
    QLabel* text_;
    QAbstractButton* button_;
};
