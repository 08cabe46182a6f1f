/*
 * Opens the parameter dialog, saves "new" as the data source name and turns what the operator saw
 * into one of the codes its header lists, judged by whether the dialog closed and by the single
 * message box it showed.
 */
#include "SaveThroughTheDialog.h"

#include "Cp936.h"
#include "TestSupport.h"
#include "frmDbPara.h"

#include <QLineEdit>
#include <QPushButton>

int SaveThroughTheDialog()
{
    MessageBoxRecorder messages;
    Application->CreateForm(DbPara);
    DbPara->Show();
    DbPara->btMod->click();
    DbPara->edOdbc->setText("new");
    DbPara->btOk->click();
    // The dialog counts as closed when it is hidden after btOk.
    const bool closed = !DbPara->isVisible();
    if (closed && messages.boxes.empty())
        return 40;
    // Two or more boxes give 10; one box that matches neither expected case gives 11.
    if (messages.boxes.size() != 1)
        return 10;
    const auto& box = messages.boxes[0];
    if (closed && box.caption == Cp936::Literal("提示信息") && box.flags == MB_ICONINFORMATION &&
        box.text ==
            Cp936::Literal("保存您配置的参数失败！只有具有权限的用户，如Administrator才能修改，请与系统管理员联系！"))
        return 41;
    if (!closed && box.flags == MB_ICONERROR && box.text == "Failed to create key SOFTWARE\\Torvanel." &&
        DbPara->edOdbc->text() == "new")
        return 42;
    return 11;
}
