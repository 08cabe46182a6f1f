#pragma once

#include <QString>

#include <cstdio>
#include <cstdlib>

// A property of the code under test that must hold for every input; a failure is a finding.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "property failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);                     \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

// The text with every lone surrogate replaced, as database text keeps it.
inline QString WithoutLoneSurrogates(const QString& text)
{
    QString cleaned;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            cleaned += unit;
            cleaned += text[++i];
        } else {
            cleaned += unit.isSurrogate() ? QChar(QChar::ReplacementCharacter) : unit;
        }
    }
    return cleaned;
}
