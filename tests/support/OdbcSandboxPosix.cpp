// The sandbox on Linux: a configuration of the process's own, made before the first ODBC call, with
// the servers' data sources and the misbehaving links between the drivers and them.
#include "OdbcSandbox.h"

#include "Relay.h"

#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>

namespace {

// Finds a test server's port. The variable names the server's state folder, and that folder's port
// file holds the number. A missing variable, a missing file or an unreadable number gives nullopt,
// and that server's data sources are then left out.
std::optional<int> ReadServerPort(const char* stateVariable)
{
    const char* state = std::getenv(stateVariable);
    if (state == nullptr)
        return std::nullopt;
    std::ifstream in(std::string(state) + "/port");
    int port = 0;
    if (!(in >> port))
        return std::nullopt;
    return port;
}

std::string PostgresSource(const std::string& name, int port)
{
    // One odbc.ini section for the PostgreSQL driver on the loopback address; the trailing blank
    // line lets sections be concatenated.
    return "[" + name + "]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=" + std::to_string(port) +
           "\nDatabase=library\n\n";
}

std::string MariaDbSource(const std::string& name, int port, const char* database, const char* charset)
{
    // The same for MariaDB, with the connection character set given; MyLibGbk uses it for a gbk
    // connection to its gbk database.
    return "[" + name + "]\nDriver=MariaDB Unicode\nServer=127.0.0.1\nPort=" + std::to_string(port) +
           "\nDatabase=" + database + "\nCharset=" + charset + "\n\n";
}

} // namespace

// Holds what must outlive the constructor: the temporary folder, which is removed with it, the
// silent listening socket, and the relays with their threads, keyed by data source name.
struct OdbcSandbox::Links {
    QTemporaryDir folder;
    // Stays -1 until bound, and the destructor closes only a real descriptor.
    int silentListener = -1;
    std::map<std::string, std::unique_ptr<Relay>> relays;

    ~Links()
    {
        if (silentListener >= 0)
            ::close(silentListener);
    }
};

// The ports are read in the initializer list, so the body can decide which server sources to
// write.
OdbcSandbox::OdbcSandbox()
    : postgresPort_(ReadServerPort("KIOSK_TEST_PG_STATE")), mariaDbPort_(ReadServerPort("KIOSK_TEST_MARIADB_STATE")),
      links_(std::make_unique<Links>())
{
    // Every sandbox file lives in this temporary folder, so it disappears when links_ is
    // destroyed.
    folder_ = links_->folder.path().toStdString();
    // The socket is closed straight after binding, so the port was free a moment ago and nothing
    // listens on it now: a connection there is refused.
    int stoppedPort = 0;
    ::close(BindLoopback(false, stoppedPort)); // free again: nothing listens there
    int silentPort = 0;
    // The socket listens but is never accepted from, so connections complete in the kernel's
    // backlog and no byte ever comes back.
    links_->silentListener = BindLoopback(true, silentPort); // the kernel accepts; nobody ever answers
    // Creates a relay for a data source, stores it in links_ under that name, and returns the port
    // the section should point at; holdFirst defaults to no hold.
    const auto relay = [this](const std::string& name, int upstreamPort, Relay::Action action,
                              std::chrono::milliseconds holdFirst = {}) {
        // A second relay under the same name would replace, and so destroy, the first.
        links_->relays[name] = std::make_unique<Relay>(Relay::Options{upstreamPort, holdFirst, action});
        return links_->relays[name]->Port();
    };
    constexpr std::chrono::milliseconds kHold(700);

    // PgSlowDead's upstream is the refused port, so after the 700 ms hold the relay's connect
    // fails and it closes the client's connection.
    std::string sources = "[LibODBC]\nDriver=SQLite3\nDatabase=" + SqliteFile() + "\n\n" +
                          "[LibNoFile]\nDriver=SQLite3\nDatabase=" + folder_ + "/missing.db\nNoCreat=1\n\n" +
                          PostgresSource("PgStopped", stoppedPort) + PostgresSource("PgSilent", silentPort) +
                          PostgresSource("PgSlowDead", relay("PgSlowDead", stoppedPort, Relay::Action::PassOn, kHold));
    // The real servers' sources, and relays in front of them, are written only for servers whose
    // port was found.
    if (postgresPort_) {
        sources += PostgresSource("PgLib", *postgresPort_) +
                   PostgresSource("PgSlow", relay("PgSlow", *postgresPort_, Relay::Action::PassOn, kHold));
    }
    if (mariaDbPort_) {
        sources += MariaDbSource("MyLib", *mariaDbPort_, "library", "utf8mb4") +
                   MariaDbSource("MyLibGbk", *mariaDbPort_, "library_gbk", "gbk");
    }
    // Each suffix pairs with an action and gives one Pg and one My source, each only when its
    // server exists; these relays have no hold before the first byte.
    for (const auto& [suffix, action] :
         std::vector<std::pair<std::string, Relay::Action>>{{"HeldSilent", Relay::Action::HoldSilent},
                                                            {"CutAtStatement", Relay::Action::Cut},
                                                            {"CutInTheAnswer", Relay::Action::CutInTheAnswer},
                                                            {"SlowLink", Relay::Action::DelayEach}}) {
        if (postgresPort_)
            sources += PostgresSource("Pg" + suffix, relay("Pg" + suffix, *postgresPort_, action));
        if (mariaDbPort_)
            sources += MariaDbSource("My" + suffix, relay("My" + suffix, *mariaDbPort_, action), "library", "utf8mb4");
    }

    // The drivers stay loaded until the process ends, so that a leak report names the driver it
    // belongs to rather than whatever the loader later put at the same address.
    std::ofstream(folder_ + "/odbcinst.ini") << "[ODBC]\nTrace=Yes\nTraceFile=" << folder_ + "/trace.log"
                                             << "\n\n"
                                             << "[SQLite3]\nDriver=libsqlite3odbc.so\nDontDLClose=1\n\n"
                                             << "[PostgreSQL Unicode]\nDriver=psqlodbcw.so\nDontDLClose=1\n\n"
                                             << "[MariaDB Unicode]\nDriver=libmaodbc.so\nDontDLClose=1\n";
    // This is written after every relay exists, so all ports are known. The environment variables
    // set next make unixODBC read these files, and they must be in place before the first ODBC
    // call.
    std::ofstream(folder_ + "/odbc.ini") << sources;
    ::setenv("ODBCSYSINI", folder_.c_str(), 1);
    ::setenv("ODBCINI", (folder_ + "/odbc.ini").c_str(), 1);
}

OdbcSandbox::~OdbcSandbox() = default;

void OdbcSandbox::OnSlowAccept(std::function<void()> hook)
{
    // Only the two relays with a hold are hooked, and only if they exist; PgSlow exists only with
    // a PostgreSQL server. Each relay gets its own copy of the hook.
    for (const char* name : {"PgSlow", "PgSlowDead"}) {
        if (const auto it = links_->relays.find(name); it != links_->relays.end())
            it->second->OnAccept(hook);
    }
}
