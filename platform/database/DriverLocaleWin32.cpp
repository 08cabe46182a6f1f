#include "DriverLocale.h"

namespace Odbc {

// Windows' driver manager passes wide text to the drivers as UTF-16 whatever the locale.
void UseUtf8CharacterTypes() {}

} // namespace Odbc
