#include "MessageDialog.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

namespace {
const QString kSaveFailed =
    QString::fromUtf8("保存您配置的参数失败！只有具有权限的用户，如Administrator才能修改，请与系统管理员联系！");
}

class TestMessageDialog : public QObject {
    Q_OBJECT

private slots:
    // Lines end only where a clause ends; the widths are the font's own, so the test holds for any
    // face.
    void breaksOnlyWhereAClauseEnds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("widthOf");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("fits: one line") << kSaveFailed << kSaveFailed << QStringList{kSaveFailed};
        QTest::newRow("two lines, after the comma that fits")
            << kSaveFailed << QString::fromUtf8("如Administrator才能修改，请与系统管理员联系！")
            << QStringList{QString::fromUtf8("保存您配置的参数失败！只有具有权限的用户，"),
                           QString::fromUtf8("如Administrator才能修改，请与系统管理员联系！")};
        QTest::newRow("narrower than every clause: a clause a line")
            << kSaveFailed << QString::fromUtf8("保存")
            << QStringList{QString::fromUtf8("保存您配置的参数失败！"), QString::fromUtf8("只有具有权限的用户，"),
                           QString::fromUtf8("如Administrator才能修改，"), QString::fromUtf8("请与系统管理员联系！")};
        QTest::newRow("Latin text at its spaces")
            << "Registry file /etc/torvanel/HKEY_LOCAL_MACHINE.reg is damaged at line 3."
            << "Registry file /etc/torvanel/HKEY_LOCAL_MACHINE.reg is "
            << QStringList{"Registry file /etc/torvanel/HKEY_LOCAL_MACHINE.reg is ", "damaged at line 3."};
    }
    void breaksOnlyWhereAClauseEnds()
    {
        QFETCH(QString, text);
        QFETCH(QString, widthOf);
        QFETCH(QStringList, lines);
        const QFontMetrics metrics(QGuiApplication::font());
        QCOMPARE(MessageDialog::BreakAtClauses(text, metrics, metrics.horizontalAdvance(widthOf)).split('\n'), lines);
    }

    // On a screen where the text fits, the box is as wide as its text, on one line, with one button.
    void sizesItselfToItsText()
    {
        MessageDialog box(QString::fromUtf8("提示信息"), kSaveFailed, QMessageBox::Information);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const QFontMetrics metrics = box.TextLabel()->fontMetrics();
        const int widest = QGuiApplication::primaryScreen()->availableGeometry().width() * 2 / 3;
        const QString shown = box.TextLabel()->text();
        QCOMPARE(shown, metrics.horizontalAdvance(kSaveFailed) <= widest
                            ? kSaveFailed
                            : MessageDialog::BreakAtClauses(kSaveFailed, metrics, widest));
        QVERIFY(!shown.contains(QString::fromUtf8("请\n与")));
        QVERIFY(box.TextLabel()->width() >= metrics.horizontalAdvance(shown.section('\n', 0, 0)));
        QCOMPARE(box.windowTitle(), QString::fromUtf8("提示信息"));
        QCOMPARE(box.findChild<QDialogButtonBox*>()->buttons().size(), 1);
    }
};

QObject* NewTestMessageDialog()
{
    return new TestMessageDialog;
}

#include "TestMessageDialog.moc"
