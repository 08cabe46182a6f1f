#include "ConnectionSettings.h"
#include "OdbcSandbox.h"
#include "Startup.h"
#include "TestSupport.h"
#include "XvfbDisplay.h"
#include "dmLibData.h"
#include "frmDbPara.h"
#include "frmFlash.h"
#include "frmKestruneMain.h"
#include "unGlobal.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <bit>
#include <memory>

namespace {

QByteArray Asset(const char* name)
{
    QFile file(QStringLiteral(ASSETS_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

quint32 Le(const QByteArray& bytes, int at, int size)
{
    quint32 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<quint8>(bytes.at(at + i));
    return value;
}

quint32 Be(const QByteArray& bytes, int at)
{
    return (static_cast<quint8>(bytes.at(at)) << 8) | static_cast<quint8>(bytes.at(at + 1));
}

bool Near(QColor a, QColor b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// What the splash looked like from the proxy's thread while the main thread was blocked in the open.
struct SplashDuringOpen {
    bool seen = false;
    bool present = false;
    bool visible = false;
    bool centred = false;
};

} // namespace

class TestFlash : public QObject {
    Q_OBJECT

    std::unique_ptr<HiveFixture> hive;
    std::unique_ptr<ScopedApplication> application;
    std::unique_ptr<MessageBoxRecorder> messages;

private slots:
    void init()
    {
        hive = std::make_unique<HiveFixture>();
        application = std::make_unique<ScopedApplication>();
        messages = std::make_unique<MessageBoxRecorder>();
    }
    void cleanup()
    {
        OdbcSandbox::Instance().OnSlowAccept(nullptr);
        messages.reset();
        application.reset();
        hive.reset();
    }

    void splashPictureIsAProgressiveJfifJpeg()
    {
        const QByteArray jpeg = Asset("splash.jpg");
        QVERIFY(jpeg.startsWith("\xFF\xD8\xFF\xE0"));
        QCOMPARE(jpeg.mid(6, 5), QByteArray("JFIF\0", 5));
        QCOMPARE(jpeg.mid(11, 2), QByteArray("\x01\x02", 2)); // version 1.02
        QCOMPARE(static_cast<int>(jpeg.at(13)), 1);           // dots per inch
        QCOMPARE(Be(jpeg, 14), 72u);
        QCOMPARE(Be(jpeg, 16), 72u);
        const auto frame = jpeg.indexOf("\xFF\xC2"); // start of a progressive frame
        QVERIFY(frame > 0);
        QVERIFY(jpeg.indexOf("\xFF\xC0") < 0 || jpeg.indexOf("\xFF\xC0") > frame);
        QCOMPARE(static_cast<int>(jpeg.at(frame + 4)), 8); // bits per sample
        QCOMPARE(Be(jpeg, frame + 5), 300u);
        QCOMPARE(Be(jpeg, frame + 7), 400u);
        QCOMPARE(static_cast<int>(jpeg.at(frame + 9)), 3); // colour components
    }

    // Each icon as the program loads it: one image of its size and colour depth, with a mask that
    // leaves some of it transparent; and nothing in the file beyond what that image needs.
    void icons_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("bitCount");
        QTest::newRow("splash icon, 16 colours") << "splash.ico" << 32 << 4;
        QTest::newRow("program icon, 24 bits") << "mainicon.ico" << 48 << 24;
    }
    void icons()
    {
        QFETCH(QString, file);
        QFETCH(int, size);
        QFETCH(int, bitCount);
        const QByteArray icon = Asset(file.toLatin1().constData());
        QCOMPARE(Le(icon, 0, 2), 0u); // reserved
        QCOMPARE(Le(icon, 2, 2), 1u); // an icon
        QCOMPARE(Le(icon, 4, 2), 1u); // one image
        QCOMPARE(static_cast<int>(static_cast<quint8>(icon.at(6))), size);
        QCOMPARE(static_cast<int>(static_cast<quint8>(icon.at(7))), size);
        QCOMPARE(static_cast<int>(static_cast<quint8>(icon.at(8))), bitCount == 4 ? 16 : 0);
        QCOMPARE(static_cast<int>(Le(icon, 12, 2)), bitCount);
        const int bitmap = static_cast<int>(Le(icon, 18, 4));
        QCOMPARE(static_cast<int>(Le(icon, bitmap + 4, 4)), size);
        QCOMPARE(static_cast<int>(Le(icon, bitmap + 8, 4)), size * 2); // the image and its mask
        QCOMPARE(static_cast<int>(Le(icon, bitmap + 14, 2)), bitCount);
        const int palette = bitCount <= 8 ? (1 << bitCount) * 4 : 0;
        const int imageRow = (size * bitCount + 31) / 32 * 4;
        const int maskRow = (size + 31) / 32 * 4;
        QCOMPARE(icon.size(), bitmap + 40 + palette + (imageRow + maskRow) * size);

        QImage image;
        QVERIFY(image.loadFromData(icon, "ICO"));
        QCOMPARE(image.size(), QSize(size, size));

        // The mask closes the file: a set bit is a transparent pixel.
        int transparent = 0;
        for (const char byte : icon.right(maskRow * size))
            transparent += std::popcount(static_cast<unsigned char>(byte));
        QVERIFY2(transparent > 0 && transparent < size * size, qPrintable(QString::number(transparent)));
    }

    void programIconIsTheApplicationsIcon()
    {
        Application->Initialize();
        QCOMPARE(QApplication::windowIcon().availableSizes(), QList<QSize>{QSize(48, 48)});
    }

    void splashLooksAsLaidOut()
    {
        Application->Initialize();
        ConnectStatus = ConnectingMessage();
        TComponent owner(nullptr);
        auto* flash = owner.Adopt(std::make_unique<TFlash>(&owner));
        QCOMPARE(flash->lbView->text(), QString::fromUtf8("系统正在连接数据库，请稍候..."));
        flash->Show();
        QVERIFY(QTest::qWaitForWindowExposed(flash));
        QCOMPARE(flash->size(), QSize(400, 300));
        QVERIFY(flash->windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(flash->geometry().center(), QGuiApplication::primaryScreen()->availableGeometry().center());
        QCOMPARE(flash->lbView->pos(), QPoint(16, 56));
        QVERIFY(flash->lbView->width() > 189); // widened to the longer status text
        // The name shows whole inside the picture, ending where its stored box ended, with the icon
        // beside it moved along.
        QVERIFY(flash->Label1->width() >= flash->Label1->fontMetrics().horizontalAdvance(flash->Label1->text()));
        QCOMPARE(flash->Label1->geometry().right() + 1, 388);
        QCOMPARE(flash->Image2->x() - flash->Label1->x(), 296 - 328);
        QCOMPARE(flash->Label1->y(), 24);

        const QImage shown = flash->grab().toImage();
        QImage picture(QStringLiteral(ASSETS_DIR "/splash.jpg"));
        QCOMPARE(shown.size(), QSize(400, 300));
        const QRect status = flash->lbView->geometry();
        const int blue = CountPoints(status, [&](const QPoint& at) { return IsBlue(shown.pixelColor(at)); });
        const int throughPicture =
            CountPoints(status, [&](const QPoint& at) { return Near(shown.pixelColor(at), picture.pixelColor(at)); });
        QVERIFY2(blue > 40, qPrintable(QString::number(blue)));
        QVERIFY2(throughPicture > status.width() * status.height() / 2, qPrintable(QString::number(throughPicture)));
        // The icon's corner is masked out, its pages are white.
        const QPoint icon = flash->Image2->pos();
        QVERIFY(Near(shown.pixelColor(icon), picture.pixelColor(icon)));
        QVERIFY(Near(shown.pixelColor(icon + QPoint(9, 20)), Qt::white, 8));
    }

#ifndef _WIN32 // on an X display
    // Under a window manager a centred window centres its whole frame, title bar included, and is
    // never moved by the program again: 修改 makes the frame 261 high and keeps the left and top
    // edges. The window manager's timing decides nothing: the result is the same in every one of many
    // starts while the processors are busy.
    void windowIsPlacedOnceAsAWholeFrame()
    {
        XvfbDisplay display(QSize(1024, 768));
        if (display.Name().isEmpty() || !display.StartWindowManager())
            QSKIP("Xvfb and openbox are needed; scripts/test.sh installs them");
        QVERIFY(WriteConnectionSettings("NoSuchSource", "", ""));
        std::vector<std::unique_ptr<QProcess>> load;
        for (int i = 0; i < 2; ++i) {
            load.push_back(std::make_unique<QProcess>());
            load.back()->start("sh", {"-c", "while :; do :; done"});
        }
        const auto stopLoad = qScopeGuard([&] {
            for (auto& busy : load) {
                busy->kill();
                busy->waitForFinished();
            }
        });
        constexpr int kStarts = 20;
        for (int start = 0; start < kStarts; ++start) {
            QProcess program;
            program.setProcessEnvironment(display.Environment());
            program.start(CENTRED_UNDER_A_WINDOW_MANAGER, {QString::fromStdString(hive->Path())});
            QVERIFY(program.waitForFinished(60000));
            const QString report = QString::fromLatin1(program.readAllStandardOutput()).trimmed();
            QVERIFY2(program.exitCode() == 40, qPrintable(report));
            const QStringList fields = report.split(' ');
            QCOMPARE(fields.size(), 20);
            const auto rect = [&](int at) {
                return QRect(fields[at + 1].toInt(), fields[at + 2].toInt(), fields[at + 3].toInt(),
                             fields[at + 4].toInt());
            };
            const QRect frame = rect(0);
            const QRect screen = rect(5);
            const QRect expanded = rect(10);
            const QRect client = rect(15);
            const QString what = QString("start %1: %2").arg(start + 1).arg(report);
            QVERIFY2((frame.center() - screen.center()).manhattanLength() <= 2, qPrintable(what));
            QVERIFY2(expanded.topLeft() == frame.topLeft() && expanded.width() == frame.width(), qPrintable(what));
            QVERIFY2(expanded.height() == 261 && client.height() == 261 - (frame.height() - 105), qPrintable(what));
        }
    }
#endif

    void splashIsUpDuringTheOpenAndGoneAfterwards_data()
    {
        if (!OdbcSandbox::Instance().HasLinks())
            QSKIP("the slow data sources are links of the Linux tests");
        QTest::addColumn<QString>("dataSource");
        QTest::addColumn<bool>("connects");
        if (OdbcSandbox::Instance().HasPostgres())
            QTest::newRow("slow server, connected") << "PgSlow" << true;
        QTest::newRow("slow server that hangs up") << "PgSlowDead" << false;
    }
    void splashIsUpDuringTheOpenAndGoneAfterwards()
    {
        QFETCH(QString, dataSource);
        QFETCH(bool, connects);
        if (connects)
            OdbcSandbox::CreateLibrary("PgLib", {});
        QVERIFY(
            WriteConnectionSettings(dataSource.toStdString(), OdbcSandbox::kServerUser, OdbcSandbox::kServerPassword));
        SplashDuringOpen during;
        // The main thread is blocked in the open while this runs, so the splash cannot change under it.
        OdbcSandbox::Instance().OnSlowAccept([&during] {
            during.seen = true;
            during.present = Flash != nullptr;
            during.visible = during.present && Flash->isVisible();
            during.centred = during.present && Flash->geometry().center() ==
                                                   QGuiApplication::primaryScreen()->availableGeometry().center();
        });
        StartUp();
        QVERIFY(during.seen);
        QVERIFY(during.present);
        QVERIFY(during.visible);
        QVERIFY(during.centred);
        QCOMPARE(Flash, nullptr);
        QVERIFY(!LiveWindows().contains("Flash"));
        QCOMPARE(Application->MainForm(), connects ? static_cast<TForm*>(KestruneMain) : static_cast<TForm*>(DbPara));
    }

#ifndef _WIN32
    // On a real X display the splash is on the screen, not merely in existence, while the open waits;
    // at any density and any scale factor it keeps its 400 x 300 pixels, its picture unscaled and its
    // texts whole at their pixel sizes, centred.
    void splashReachesARealScreen_data()
    {
        QTest::addColumn<int>("dotsPerInch");
        QTest::addColumn<QString>("scaleFactor");
        QTest::newRow("96 dpi") << 96 << QString();
        QTest::newRow("192 dpi") << 192 << QString();
        QTest::newRow("scale factor 1.5") << 96 << "1.5";
        QTest::newRow("scale factor 2") << 96 << "2";
    }
    void splashReachesARealScreen()
    {
        QFETCH(int, dotsPerInch);
        QFETCH(QString, scaleFactor);
        XvfbDisplay display(QSize(800, 600), dotsPerInch);
        if (display.Name().isEmpty() || QStandardPaths::findExecutable("import").isEmpty())
            QSKIP("Xvfb and ImageMagick are needed; scripts/test.sh installs them");
        QVERIFY(WriteConnectionSettings("PgSlowDead", OdbcSandbox::kServerUser, OdbcSandbox::kServerPassword));

        QImage screen;
        OdbcSandbox::Instance().OnSlowAccept([&] { screen = display.Grab(); });
        QProcess program;
        auto environment = display.Environment();
        if (!scaleFactor.isEmpty())
            environment.insert("QT_SCALE_FACTOR", scaleFactor);
        program.setProcessEnvironment(environment);
        program.start(START_ON_DISPLAY, {QString::fromStdString(hive->Path())});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitCode(), 41); // the open failed, so the dialog took over
        QCOMPARE(screen.size(), QSize(800, 600));
        const QPoint corner((800 - 400) / 2, (600 - 300) / 2);
        // The status line starts 16, 56 from the splash's top-left corner, 15 pixels high.
        const QRect status(corner + QPoint(16, 56), QSize(200, 16));
        const int blue = CountPoints(status, [&](const QPoint& at) { return IsBlue(screen.pixelColor(at)); });
        QVERIFY2(blue > 40 && blue < 1000, qPrintable(QString::number(blue)));
        QCOMPARE(CountPoints(QRect(corner + QPoint(16, 90), QSize(200, 16)),
                             [&](const QPoint& at) { return IsBlue(screen.pixelColor(at)); }),
                 0);
        // Both texts show whole, in the fonts they are drawn in on this screen.
        QProcess splash;
        splash.setProcessEnvironment(environment);
        splash.start(START_ON_DISPLAY, {QString::fromStdString(hive->Path()), "splash"});
        QVERIFY(splash.waitForFinished(30000));
        QVERIFY2(splash.exitCode() == 42, splash.readAllStandardOutput().constData());
        // The picture is drawn unscaled: its own pixels stand where they are in the file, below the texts
        // and the icon; around it the screen is empty.
        const QImage picture(QStringLiteral(ASSETS_DIR "/splash.jpg"));
        const QRect below(0, 100, 400, 200);
        const int matching = CountPoints(
            below, [&](const QPoint& at) { return Near(screen.pixelColor(corner + at), picture.pixelColor(at)); });
        QVERIFY2(matching > below.width() * below.height() * 9 / 10, qPrintable(QString::number(matching)));
        const auto black = [&](const QPoint& at) { return screen.pixelColor(at) == QColor(Qt::black); };
        QCOMPARE(CountPoints(QRect(corner - QPoint(10, 10), QSize(420, 5)), black), 420 * 5);
        QCOMPARE(CountPoints(QRect(corner + QPoint(-10, 305), QSize(420, 5)), black), 420 * 5);
    }
#endif
};

QObject* NewTestFlash()
{
    return new TestFlash;
}

#include "TestFlash.moc"
