#include "CodePageSource.h"

#include <QByteArray>
#include <QList>
#include <QStringDecoder>

namespace Cp936::Source {
namespace {

// Qt's converter by name is ICU's "windows-936". Each piece is decoded between line breaks, so that
// whatever the converter does with an undefined pair stays within that piece.
QString Decode(const QByteArray& bytes)
{
    QStringDecoder decoder("windows-936");
    return decoder.decode(bytes);
}

char16_t CharacterOf(QStringView piece)
{
    if (piece.size() != 1 || piece[0] == QChar::ReplacementCharacter)
        return kUndefined;
    return piece[0].unicode();
}

} // namespace

std::array<char16_t, kTrailCount> DecodeLeadRow(unsigned char lead)
{
    QByteArray bytes;
    for (int i = 0; i < kTrailCount; ++i)
        bytes.append(static_cast<char>(lead)).append(static_cast<char>(kFirstTrail + i)).append('\n');
    const QString decoded = Decode(bytes);
    const auto pieces = QStringView(decoded).split(u'\n');
    std::array<char16_t, kTrailCount> row{};
    for (int i = 0; i < kTrailCount; ++i)
        row[static_cast<std::size_t>(i)] = i < pieces.size() ? CharacterOf(pieces[i]) : kUndefined;
    return row;
}

char16_t DecodeHighByte(unsigned char byte)
{
    return CharacterOf(Decode(QByteArray(1, static_cast<char>(byte))));
}

} // namespace Cp936::Source
