// The sandbox under Wine: Wine's odbc32 hands every call to the host's driver manager, which read its
// configuration from the environment when the process started. The script that runs the test made
// that configuration, with the SQLite data source LibODBC, in a folder of its own that it names in
// KIOSK_TEST_ODBC_FOLDER; no server's data source is there, and no misbehaving link.
#include "OdbcSandbox.h"

#include <cstdlib>

struct OdbcSandbox::Links {};

OdbcSandbox::OdbcSandbox()
{
    if (const char* folder = std::getenv("KIOSK_TEST_ODBC_FOLDER"))
        folder_ = folder;
}

OdbcSandbox::~OdbcSandbox() = default;

// Without links there is no slow connection to watch.
void OdbcSandbox::OnSlowAccept(std::function<void()>) {}
