// The floors for reading the kiosk list, the least work any program does for it through the driver
// and the calls ours uses:
//   time    fetches every row and keeps nothing;
//   memory  keeps every value in the most compact form a grid could use (CompactColumns).
//   bench_list_floor time|memory narrow|wide DATA_SOURCE USER PASSWORD
#include "Floor.h"
#include "KioskStatements.h"

#include <cstdio>
#include <exception>
#include <string_view>

int main(int argc, char** argv)
{
    if (argc != 6 || (std::string_view(argv[1]) != "time" && std::string_view(argv[1]) != "memory"))
        return 2;
    try {
        const bool keep = std::string_view(argv[1]) == "memory";
        const Floor::Connection connection(argv[3], argv[4], argv[5]);
        Floor::CompactColumns kept;
        std::size_t rows = 0;
        Floor::Fetch(connection.Handle(), kKioskListStatement, Floor::TextFormNamed(argv[2]),
                     [&](const Floor::Block& block) {
                         rows += block.rows;
                         if (keep)
                             kept.Add(block);
                     });
        std::printf("%zu rows\n", rows);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_list_floor: %s\n", error.what());
        return 1;
    }
    return 0;
}
