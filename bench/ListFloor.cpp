// The floor for reading the kiosk list: the bare ODBC array fetch of the list statement into one flat
// buffer per column, and nothing else.
//   bench_list_floor DATA_SOURCE USER PASSWORD
#include "Floor.h"
#include "ListStatement.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const Floor::Connection connection(argv[1], argv[2], argv[3]);
    if (!connection.Connected())
        return 1;
    const Floor::Columns list = Floor::Fetch(connection.Handle(), kListStatement);
    if (list.failed)
        return 1;
    std::printf("%zu rows\n", list.rows);
    return 0;
}
