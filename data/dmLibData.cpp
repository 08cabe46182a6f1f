/*
 * Builds the data module from its stored layout and prepares LibDB before each connect. The
 * settings record's values become the alias and the user name and password parameters. A flash
 * window is shown while connecting and destroyed once the connection is made.
 */
#include "dmLibData.h"

#include "ConnectionSettings.h"
#include "StoredComponents.h"
#include "frmFlash.h"
#include "unGlobal.h"

TLibDM* LibDM = nullptr;

namespace {

// Applies each text of the settings record to the connection the moment it arrives.
class ConnectionParameters : public ConnectionSettingsReceiver {
public:
    explicit ConnectionParameters(TDatabase& database) : database_(database) {}

    void OdbcName(const std::string& text) override
    {
        database_.AliasName = text;
        // Cleared on the ODBC name, which arrives first, so parameters from an earlier connect do
        // not pile up before the two Adds.
        database_.Params.Clear();
    }
    void LoginId(const std::string& text) override { database_.Params.Add("USER NAME=" + text); }
    void Password(const std::string& text) override { database_.Params.Add("PASSWORD=" + text); }

private:
    TDatabase& database_;
};

} // namespace

TLibDM::TLibDM(TComponent* owner) : TDataModule(owner)
{
    ReadStoredComponents(*this, ":/layouts/dmLibData.json", [this] {
        LibDB = FindComponentOf<TDatabase>("LibDB");
        LibDB->BeforeConnect = [this](TObject* sender) { LibDBBeforeConnect(sender); };
        LibDB->AfterConnect = [this](TObject* sender) { LibDBAfterConnect(sender); };
    });
}

void TLibDM::LibDBBeforeConnect(TObject*)
{
    ConnectionParameters parameters(*LibDB);
    // The result is ignored: without the record key the database keeps whatever alias and
    // parameters it already had.
    ReadConnectionSettings(parameters);
    ConnectStatus = ConnectingMessage();
    Flash = Adopt(std::make_unique<TFlash>(this));
    // Flash is set to null when the window is destroyed, so a later DestroyComponent(Flash) finds
    // nothing and returns.
    Flash->SetReference(Flash);
    Flash->Show();
    Flash->Refresh();
}

void TLibDM::LibDBAfterConnect(TObject*)
{
    DestroyComponent(Flash);
    ConnectStatus = "OK";
}
