/*
 * Switches only the character-type category to C.UTF-8, and only when the current codeset is not
 * UTF-8.
 */
#include "DriverLocale.h"

#include <clocale>
#include <cstring>
#include <langinfo.h>

namespace Odbc {

void UseUtf8CharacterTypes()
{
    if (std::strcmp(::nl_langinfo(CODESET), "UTF-8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

} // namespace Odbc
