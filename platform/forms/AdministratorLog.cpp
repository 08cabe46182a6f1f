/*
 * Writes one code page 936 message as a single line prefixed with the executable's base name: to
 * the debugger on Windows and to standard error on every platform.
 */
#include "AdministratorLog.h"

#include "Cp936.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

#ifdef _WIN32
#include "WinApi.h"
#endif

void LogForAdministrator(const std::string& text)
{
    QString line = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + ": ";
    // Drivers end some of their messages with a line break.
    for (const QChar c : Cp936::ToUnicode(text).trimmed()) {
        // A tab inside the message, for example, becomes \x09.
        if (c.category() == QChar::Other_Control)
            line += QString::asprintf("\\x%02X", c.unicode());
        else
            line += c;
    }
    line += '\n';
#ifdef _WIN32
    OutputDebugStringW(reinterpret_cast<const wchar_t*>(line.utf16()));
#endif
    // Converted to the locale's eight-bit encoding, then flushed so that the line appears at once.
    const QByteArray bytes = line.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}
