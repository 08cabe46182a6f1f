/*
 * Checks the Cp936 converter in two ways. First, every BMP character is compared with the system's
 * own converter for code page 936: Qt's encoder elsewhere, or WideCharToMultiByte on Windows.
 * SystemEncoding counts a character's bytes only when they decode back to the same text. Second,
 * data-driven rows pin down decoding edge cases, the extended form's round trip through four-byte
 * sequences, lossy "?" marking, appending, ASCII-only case folding and splitting on whole
 * characters.
 */
#include "Cp936.h"

#include <QStringEncoder>
#include <QTest>

#ifdef _WIN32
#include "WinApi.h"
#endif

namespace {

QByteArray Bytes(const std::string& text)
{
    return QByteArray::fromStdString(text);
}

// Characters as they are; QString::fromUcs4 would drop a leading U+FEFF as a byte-order mark.
QString FromUcs4(std::initializer_list<char32_t> characters)
{
    QString text;
    for (const char32_t character : characters) {
        // Characters above U+FFFF become a surrogate pair, e.g. U+20000 as two UTF-16 units; the
        // rest take one unit each.
        if (QChar::requiresSurrogates(character))
            text.append(QChar(QChar::highSurrogate(character))).append(QChar(QChar::lowSurrogate(character)));
        else
            text.append(QChar(static_cast<char16_t>(character)));
    }
    return text;
}

// A character's bytes as the system's own converter for the code page gives them, the other way round
// from how the tables are built; empty when it has none that decode back to the character.
std::optional<QByteArray> SystemEncoding(const QString& text)
{
#ifdef _WIN32
    char bytes[8];
    BOOL usedDefault = FALSE;
    const auto* units = reinterpret_cast<const wchar_t*>(text.utf16());
    // WC_NO_BEST_FIT_CHARS keeps Windows from substituting a look-alike, and usedDefault flags a
    // character it had to replace with the default one.
    const int length = WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, units, static_cast<int>(text.size()), bytes,
                                           sizeof bytes, nullptr, &usedDefault);
    wchar_t back[4];
    // Decoding the bytes back with MB_ERR_INVALID_CHARS and comparing unit for unit drops any
    // one-way mapping, so only exact pairs count as the system's bytes.
    if (length <= 0 || usedDefault ||
        MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, bytes, length, back, 4) != static_cast<int>(text.size()) ||
        QString::fromWCharArray(back, static_cast<qsizetype>(text.size())) != text)
        return std::nullopt;
    return QByteArray(bytes, length);
#else
    // Qt's encoder for the code page: hasError marks an unmappable character, and the decode-back
    // comparison drops one-way mappings as on Windows.
    QStringEncoder strict("windows-936");
    const QByteArray bytes = strict.encode(text);
    if (strict.hasError() || QStringDecoder("windows-936").decode(bytes) != text)
        return std::nullopt;
    return bytes;
#endif
}

} // namespace

class TestCp936 : public QObject {
    Q_OBJECT

private slots:
    // Our tables against the system's converter for the code page (ICU's, or Windows' own), for every
    // character of the Basic Multilingual Plane: the same characters have bytes, and the same bytes.
    void agreesWithTheCodePageForEveryCharacter()
    {
#ifndef _WIN32
        // The comparison means nothing unless Qt knows this code page, so that is checked before
        // the loop.
        QVERIFY(QStringEncoder("windows-936").isValid());
#endif
        int encodable = 0;
        for (char32_t character = 1; character < 0x10000; ++character) {
            // Surrogate code points are skipped because alone they are no character.
            if (QChar::isSurrogate(character))
                continue;
            const QString text = FromUcs4({character});
            const auto ours = Cp936::FromUnicode(text);
            const auto theirs = SystemEncoding(text);
            // Both converters must agree on whether the character has bytes at all; on failure the
            // message shows each side's bytes in hex, or "none".
            QVERIFY2(
                ours.has_value() == theirs.has_value(),
                qPrintable(QString("U+%1: ours %2, the system's %3")
                               .arg(QString::number(character, 16), ours ? Bytes(*ours).toHex(' ') : QByteArray("none"),
                                    theirs ? theirs->toHex(' ') : QByteArray("none"))));
            if (ours) {
                ++encodable;
                // theirs has a value here: a failed QVERIFY2 above returns from the test, so both
                // sides have bytes.
                QCOMPARE(Bytes(*ours), *theirs);
                QCOMPARE(Cp936::ToUnicode(*ours), text);
            }
        }
        // A floor on the count, so that two converters agreeing on having almost nothing cannot
        // pass.
        QVERIFY2(encodable > 21000, qPrintable(QString::number(encodable))); // GBK's characters, and more
    }

    void decodes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("ASCII") << QByteArray("LibODBC") << "LibODBC";
        QTest::newRow("double-byte") << QByteArray("\xCD\xBC\xCA\xE9\xB9\xDD") << QString::fromUtf8("图书馆");
        // A second byte of 0x5C must stay inside its character rather than be read as a backslash.
        QTest::newRow("second byte 0x5C") << QByteArray("\x81\x5C") << QString(QChar(0x4E57));
        QTest::newRow("euro sign") << QByteArray("\x80") << QString(QChar(0x20AC));
        QTest::newRow("lone lead byte at the end") << QByteArray("a\xD6") << QString("a\uFFFD");
        // An invalid second byte is not swallowed: the lead byte alone becomes U+FFFD and the next
        // byte decodes on its own, as the rows for 0x7F and a space show too.
        QTest::newRow("lead byte before a control byte") << QByteArray("\xD6\x00"
                                                                       "b",
                                                                       3)
                                                         << QString(QChar::ReplacementCharacter) + QChar(0) + "b";
        QTest::newRow("lead byte before 0x7F") << QByteArray("\xD6\x7F") << QString("\uFFFD\x7F");
        QTest::newRow("lead byte before a space keeps the space") << QByteArray("\xD6 A") << QString("\uFFFD A");
        QTest::newRow("four-byte form, beyond the BMP") << QByteArray("\x95\x32\x82\x36") << FromUcs4({0x20000});
        QTest::newRow("four-byte form, emoji") << QByteArray("\x94\x39\xFC\x36") << FromUcs4({0x1F600});
        // A well-formed four-byte form whose index maps to no character gives one U+FFFD for all
        // four bytes.
        QTest::newRow("four-byte form of an unassigned index") << QByteArray("\x81\x30\x81\x30") << QString("\uFFFD");
        // The four bytes of a surrogate's form give one U+FFFD, and the lone lead byte left at the
        // end gives another.
        QTest::newRow("four-byte form of a surrogate, then a lead byte")
            << QByteArray("\xE7\x36\xDC\x36\xDC") << QString("\uFFFD\uFFFD");
        // Traced: 0x95 is followed by '2', which is no second byte, so 0x95 becomes U+FFFD; '2'
        // decodes as itself; 0x82 is left alone at the end and gives a second U+FFFD.
        QTest::newRow("digits after a lead byte, cut short") << QByteArray("\x95\x32\x82") << QString("\uFFFD2\uFFFD");
    }
    void decodes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(Cp936::ToUnicode(bytes.toStdString()), text);
    }

    // Database text: what code page 936 lacks is kept, and reads back as it was.
    void extendedTextRoundTrips_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("Chinese in the code page") << QString::fromUtf8("一楼") << QByteArray("\xD2\xBB\xC2\xA5");
        QTest::newRow("rare surname, CJK extension B")
            << FromUcs4({0x20000, 0x4E00}) << QByteArray("\x95\x32\x82\x36\xD2\xBB");
        QTest::newRow("Hangul, outside the code page") << QString::fromUtf8("가") << QByteArray();
        QTest::newRow("emoji and ASCII") << FromUcs4({'a', 0x1F600, 'b'})
                                         << QByteArray("a\x94\x39\xFC\x36"
                                                       "b");
    }
    void extendedTextRoundTrips()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        const auto extended = Cp936::FromUnicodeExtended(text);
        // Rows with empty bytes, like the Hangul one, check only that the text reads back.
        if (!bytes.isEmpty())
            QCOMPARE(Bytes(extended), bytes);
        QCOMPARE(Cp936::ToUnicode(extended), text);
        // Where plain FromUnicode has bytes, the extended form must be the same, so the two differ
        // only on text the code page lacks.
        QVERIFY(!Cp936::FromUnicode(text).has_value() || Cp936::FromUnicode(text) == extended);
    }

    void loneSurrogateBecomesReplacement()
    {
        const QString text = QString("a") + QChar(0xD800) + "b";
        // A lone surrogate has no code point to store, so it reads back as U+FFFD with its
        // neighbours kept.
        QCOMPARE(Cp936::ToUnicode(Cp936::FromUnicodeExtended(text)), QString("a\uFFFDb"));
    }

    // As the ANSI functions of Windows do: one "?" for each UTF-16 unit the code page lacks.
    void lossyConversionMarksEachMissingUnit()
    {
        const QString text = FromUcs4({0x20000, 0x1F600, 'A', 0xE9});
        // Traced: U+20000 and U+1F600 are two UTF-16 units each, so they give four "?"; 'A' stays;
        // U+00E9 is in the code page and takes its two bytes.
        QCOMPARE(Bytes(Cp936::FromUnicodeLossy(text)), QByteArray("????A\xA8\xA6"));
    }

    void appendsToWhatIsThere()
    {
        std::string out = "x";
        // Each call appends after what out already holds, and ASCII passes through unchanged.
        Cp936::AppendUnicodeExtended(u"ZZ01 10.0.0.1", out);
        QCOMPARE(out, std::string("xZZ01 10.0.0.1"));
        // The BMP character takes two bytes, and the one beyond the BMP takes the four-byte form.
        Cp936::AppendUnicodeExtended(u"\u4E00\U00020000", out);
        QCOMPARE(out, std::string("xZZ01 10.0.0.1\xD2\xBB\x95\x32\x82\x36"));
    }

    void structure_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("ASCII letters fold") << QByteArray("Software\\Lib") << QByteArray("SOFTWARE\\lib") << true;
        // The second byte of a double-byte character may fall in the ASCII letter range, but it is
        // part of the character, so case folding must not touch it.
        QTest::newRow("second bytes that are letters do not fold")
            << QByteArray("\x81\x41") << QByteArray("\x81\x61") << false;
        QTest::newRow("different lengths") << QByteArray("ab") << QByteArray("abc") << false;
    }
    void structure()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(bool, equal);
        QCOMPARE(Cp936::EqualsIgnoringAsciiCase(a.toStdString(), b.toStdString()), equal);
        // FoldAsciiCase must agree with EqualsIgnoringAsciiCase, so folded strings can serve as
        // keys compared with ==.
        QCOMPARE(Cp936::FoldAsciiCase(a.toStdString()) == Cp936::FoldAsciiCase(b.toStdString()), equal);
    }

    void splitsOnlyBetweenCharacters()
    {
        // The 0x5C inside the double-byte character is not taken as a separator.
        const auto parts = Cp936::Split("SOFTWARE\\\x81\x5C\\Lib", '\\');
        QCOMPARE(parts, (std::vector<std::string>{"SOFTWARE", "\x81\x5C", "Lib"}));
        QVERIFY(Cp936::IsWellFormed("\x81\x5C"));
        // A lead byte with nothing after it is not well formed.
        QVERIFY(!Cp936::IsWellFormed("a\x81"));
        // Nor is the four-byte form, though ToUnicode decodes it.
        QVERIFY(!Cp936::IsWellFormed("\x95\x32\x82\x36"));
    }
};

// Factory for the test main, which sees only this declaration and not the class.
QObject* NewTestCp936()
{
    return new TestCp936;
}

#include "TestCp936.moc"
