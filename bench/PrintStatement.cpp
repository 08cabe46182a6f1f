// Prints the viewer's list statement, for the peers that scripts/bench.sh runs (isql, the sqlite3
// shell), so that the statement is written in one place only.
#include "KioskStatements.h"

#include <cstdio>

int main()
{
    std::printf("%s\n", kKioskListStatement);
    return 0;
}
