#include "Startup.h"

#include "AdministratorLog.h"
#include "Application.h"
#include "ApplicationTitle.h"
#include "ConnectionSettings.h"
#include "Odbc.h"
#include "Registry.h"
#include "dmLibData.h"
#include "frmDbPara.h"
#include "frmKestruneMain.h"
#include "unGlobal.h"

namespace {

// Why start-up fell back to the dialog, for the administrator: the dialog itself does not say.
std::string ReasonForAdministrator(const std::exception& error)
{
    const std::string message = error.what();
    if (const auto* databaseError = dynamic_cast<const EDatabaseError*>(&error);
        databaseError != nullptr && databaseError->Login()) {
        const auto& login = *databaseError->Login();
        const std::string state = databaseError->SqlState().empty() ? "" : "[" + databaseError->SqlState() + "] ";
        return "cannot connect to the ODBC data source \"" + login.dataSource + "\" as \"" + login.loginId +
               "\": " + state + message;
    }
    if (dynamic_cast<const ERegistryException*>(&error) != nullptr ||
        dynamic_cast<const EConvertError*>(&error) != nullptr)
        return "cannot read the connection record " + RecordKeyName() + " in " + MachineRegistry().Where() + ": " +
               message;
    return "start-up failed: " + message;
}

} // namespace

void StartUp()
{
    ConnectStatus.clear();
    Application->Initialize();
    Application->Title = ApplicationTitle();
    try {
        Application->CreateForm(LibDM);
        if (ConnectStatus == "OK")
            Application->CreateForm(KestruneMain);
        else
            Application->CreateForm(DbPara);
        return;
    } catch (const std::exception& error) {
        // Whatever went wrong, the dialog that explains what to check takes over; it reports a
        // damaged settings record itself when it reads the record.
        LogForAdministrator(ReasonForAdministrator(error));
    } catch (...) {
        LogForAdministrator("start-up failed");
    }
    Application->CreateForm(DbPara);
}

int RunProgram()
{
    try {
        StartUp();
    } catch (const std::exception& error) {
        Application->ShowUnhandledException(error);
        return 1;
    }
    return Application->Run();
}
