// Our query layer on the kiosk list, as the viewer opens it: the list statement on the connection
// "LibDB", through the three persistent fields.
//   bench_list_query DATA_SOURCE USER PASSWORD
#include "DataSet.h"
#include "Database.h"
#include "KioskStatements.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    TComponent owner(nullptr);
    auto* database = owner.Adopt(std::make_unique<TDatabase>(&owner));
    database->AliasName = argv[1];
    database->DatabaseName = "LibDB";
    database->LoginPrompt = false;
    database->Params.Add(std::string("USER NAME=") + argv[2]);
    database->Params.Add(std::string("PASSWORD=") + argv[3]);
    database->Open();
    auto* query = owner.Adopt(std::make_unique<TQuery>(&owner));
    query->Name = "qrTmp";
    query->DatabaseName = "LibDB";
    for (const auto& [name, size] : {std::pair{"zz_user", 6}, std::pair{"us_pass", 6}, std::pair{"zz_ip", 24}}) {
        auto* field = owner.Adopt(std::make_unique<TStringField>(&owner));
        field->FieldName = name;
        field->Size = size;
        field->FixedChar = true;
        field->SetDataSet(query);
    }
    query->SQL.Add(kKioskListStatement);
    query->Open();
    std::printf("%zu rows\n", query->RecordCount());
    return 0;
}
