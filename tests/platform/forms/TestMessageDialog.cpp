#include "MessageDialog.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <memory>

namespace {

const QString kSaveFailed =
    QString::fromUtf8("保存您配置的参数失败！只有具有权限的用户，如Administrator才能修改，请与系统管理员联系！");
const QString kCaption = QString::fromUtf8("提示信息");

} // namespace

class TestMessageDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> owner;
    std::unique_ptr<MessageDialog> box;

    void open(QWidget* owner = nullptr, QMessageBox::Icon icon = QMessageBox::Information)
    {
        box = std::make_unique<MessageDialog>(owner, kCaption, kSaveFailed, icon);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    }

private slots:
    void cleanup()
    {
        box.reset();
        owner.reset();
    }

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

    // The box shows the whole text, in lines that end only after a clause and, where they can, fit
    // two thirds of the screen; it is wide enough for its longest line.
    void showsItsTextInLinesThatFit()
    {
        open();
        const QFontMetrics metrics = box->TextLabel()->fontMetrics();
        const int widest = QGuiApplication::primaryScreen()->availableGeometry().width() * 2 / 3;
        const QStringList lines = box->TextLabel()->text().split('\n');
        QCOMPARE(lines.join(QString()), kSaveFailed);
        for (const QString& line : lines) {
            QVERIFY2(line == lines.last() || QStringView(u"，。！？；：、 ").contains(line.back()), qPrintable(line));
            QVERIFY(metrics.horizontalAdvance(line) <= widest || !line.chopped(1).contains(QString::fromUtf8("，")));
            QVERIFY(box->TextLabel()->width() >= metrics.horizontalAdvance(line));
        }
        QVERIFY(box->TextLabel()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    }

    // As the system's own box: its caption, one button that reads 确定, an alert with a named icon.
    // (The alert it raises when it opens reaches only a platform with assistive technology.)
    void isTheSystemsOwnBox_data()
    {
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("iconName");
        QTest::newRow("notice") << int(QMessageBox::Information) << QString::fromUtf8("提示");
        QTest::newRow("error") << int(QMessageBox::Critical) << QString::fromUtf8("错误");
    }
    void isTheSystemsOwnBox()
    {
        QFETCH(int, icon);
        QFETCH(QString, iconName);
        open(nullptr, static_cast<QMessageBox::Icon>(icon));
        QCOMPARE(box->windowTitle(), kCaption);
        QCOMPARE(box->findChild<QDialogButtonBox*>()->buttons().size(), 1);
        QCOMPARE(box->Button()->text(), QString::fromUtf8("确定"));
        QCOMPARE(QAccessible::queryAccessibleInterface(box.get())->role(), QAccessible::AlertMessage);
        QStringList names;
        for (const auto& node : AccessibleTree(box.get()))
            names << node.name;
        QVERIFY2(names.contains(iconName), qPrintable(names.join('|')));
        QVERIFY(names.contains(QString::fromUtf8("确定")));
    }

    // Enter, Space and Escape close the box.
    void closesWithTheKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
    }
    void closesWithTheKeys()
    {
        QFETCH(int, key);
        open();
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
        QTRY_VERIFY(!box->isVisible());
    }

    // Ctrl+C copies the whole box, as the system's own box does, without anything selected first.
    void ctrlCCopiesTheWholeBox()
    {
        open();
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("---------------------------\n") + kCaption + "\n" +
                                                           "---------------------------\n" + kSaveFailed + "\n" +
                                                           "---------------------------\n" + QString::fromUtf8("确定") +
                                                           "   \n---------------------------\n");
    }

    // A box is centred on its owner, or on the screen when it has none.
    void isCentredOnItsOwner()
    {
        owner = std::make_unique<QWidget>();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        owner->setGeometry(QRect(screen.center() + QPoint(30, 20), QSize(300, 200)));
        owner->show();
        QVERIFY(QTest::qWaitForWindowExposed(owner.get()));
        open(owner.get());
        QVERIFY((box->frameGeometry().center() - owner->frameGeometry().center()).manhattanLength() <= 1);
        box.reset();
        open();
        QVERIFY((box->frameGeometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center())
                    .manhattanLength() <= 1);
    }
};

QObject* NewTestMessageDialog()
{
    return new TestMessageDialog;
}

#include "TestMessageDialog.moc"
