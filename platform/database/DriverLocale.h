#pragma once

namespace Odbc {

// Makes the process's character-type locale one that encodes UTF-8 when it is not, before a
// connection handle is allocated. The driver manager converts wide text for drivers without wide
// entry points (SQLite's) by the locale it finds then, and some Unicode drivers convert by it too;
// under the C locale they silently turn Chinese text into something else. (The PostgreSQL driver
// sets the locale back to the environment's at each connect, so this is done for every connection.)
void UseUtf8CharacterTypes();

} // namespace Odbc
