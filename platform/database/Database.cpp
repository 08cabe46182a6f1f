/*
 * Keeps a process-wide list of open databases, which FindDatabase searches by session and database
 * name without regard to ASCII case. SetConnected adds a database only once its connection has
 * opened, and removes it again on close or destruction. Reading the layout only records a stored
 * Connected, and Loaded opens the connection afterwards.
 */
#include "Database.h"

#include "Cp936.h"

#include <QJsonArray>

#include <algorithm>
#include <vector>

namespace {

std::vector<TDatabase*>& OpenDatabases()
{
    // A function-local static, so it exists on first use. It holds pointers it does not own, and
    // each database removes its own.
    static std::vector<TDatabase*> databases;
    return databases;
}

void Unregister(TDatabase* database)
{
    auto& databases = OpenDatabases();
    databases.erase(std::remove(databases.begin(), databases.end(), database), databases.end());
}

} // namespace

TDatabase* Sessions::FindDatabase(const std::string& sessionName, const std::string& databaseName)
{
    for (TDatabase* database : OpenDatabases()) {
        if (Cp936::EqualsIgnoringAsciiCase(database->SessionName, sessionName) &&
            Cp936::EqualsIgnoringAsciiCase(database->DatabaseName, databaseName))
            return database;
    }
    return nullptr;
}

TDatabase::TDatabase(TComponent* owner) : TComponent(owner) {}

TDatabase::~TDatabase()
{
    Unregister(this);
}

void TDatabase::SetConnected(bool connected)
{
    if (connected == Connected())
        return;
    if (!connected) {
        // Unregistering before the connection is released means FindDatabase never returns a
        // database without a connection.
        Unregister(this);
        connection_.reset();
        return;
    }
    if (BeforeConnect)
        BeforeConnect(this);
    if (LoginPrompt)
        throw EDatabaseError("Database " + DatabaseName + ": a login prompt is not available");
    // This check runs after BeforeConnect, so a DatabaseName or SessionName set there is the one
    // that is checked.
    if (Sessions::FindDatabase(SessionName, DatabaseName) != nullptr)
        throw EDatabaseError("Duplicate database name '" + DatabaseName + "'");
    auto connection = std::make_shared<Odbc::Connection>();
    try {
        connection->Connect(AliasName, Params.Values("USER NAME"), Params.Values("PASSWORD"),
                            std::chrono::seconds(LoginTimeout));
    } catch (EDatabaseError& error) {
        // The login attached to the error names the alias and user name, never the password.
        error.SetLogin({AliasName, Params.Values("USER NAME")});
        throw;
    }
    // A failed Connect throws before this line, leaving the database neither connected nor
    // registered.
    connection_ = std::move(connection);
    OpenDatabases().push_back(this);
    if (AfterConnect)
        AfterConnect(this);
}

bool TDatabase::ReadProperty(const std::string& name, const QJsonValue& value, TComponent& root)
{
    const auto text = [&] { return value.toString().toStdString(); };
    if (name == "AliasName")
        AliasName = text();
    else if (name == "DatabaseName")
        DatabaseName = text();
    else if (name == "SessionName")
        SessionName = text();
    else if (name == "LoginPrompt")
        LoginPrompt = value.toBool();
    else if (name == "Connected")
        streamedConnected_ = value.toBool();
    else if (name == "Params") {
        // A stored Params replaces every earlier line, one line for each array element.
        Params.Clear();
        for (const auto& line : value.toArray())
            Params.Add(line.toString().toStdString());
    } else
        return TComponent::ReadProperty(name, value, root);
    return true;
}

void TDatabase::Loaded()
{
    // The layout is fully read by now, so AliasName, Params and the event handlers hold their
    // stored values.
    if (streamedConnected_)
        SetConnected(true);
}
