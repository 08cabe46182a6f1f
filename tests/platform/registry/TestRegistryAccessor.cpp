// The accessor on the machine's registry, whatever keeps it: the hive file, or the real registry.
#include "AccessorCases.h"
#include "TestSupport.h"

#include <QTest>

#include <memory>

class TestRegistryAccessor : public QObject {
    Q_OBJECT

    std::unique_ptr<HiveFixture> hive;

private slots:
    void init() { hive = std::make_unique<HiveFixture>(); }
    void cleanup() { hive.reset(); }

    void keyExistsLeavesTheCurrentKeyAlone()
    {
        hive->Write(kMakerHive);
        auto registry = MachineAccessor();
        QVERIFY(registry->OpenKeyReadOnly("SOFTWARE\\Maker"));
        QVERIFY(registry->KeyExists("Key"));                    // relative to the current key
        QVERIFY(registry->KeyExists("\\software\\maker\\key")); // absolute, any case
        QVERIFY(!registry->KeyExists("SOFTWARE\\Maker\\Key"));  // would be Maker\SOFTWARE\...
        QCOMPARE(registry->CurrentPath(), std::string("SOFTWARE\\Maker"));
        // Still opened for reading only, and so is the next key this accessor opens.
        const auto before = hive->Snapshot();
        QVERIFY(registry->OpenKey("Key", false));
        QCOMPARE(registry->ReadString("Text"), std::string("value"));
        QVERIFY_THROWS_EXCEPTION(ERegistryException, registry->WriteString("Text", "changed"));
        QCOMPARE(hive->Snapshot(), before);
    }

    void readsStringsAsTheAccessorDefines()
    {
        hive->Write(kMakerHive);
        auto registry = MachineAccessor();
        QCOMPARE(registry->ReadString("Text"), std::string()); // no key open
        QVERIFY(registry->OpenKeyReadOnly("SOFTWARE\\Maker\\Key"));
        QCOMPARE(registry->ReadString("text"), std::string("value"));
        QCOMPARE(registry->ReadString("Missing"), std::string());
        QCOMPARE(registry->ReadString("Empty"), std::string()); // no data: no type check
        QVERIFY_THROWS_EXCEPTION(ERegistryException, registry->ReadString("Binary"));
    }

    void writeWithoutAnOpenKeyFails()
    {
        QCOMPARE(ErrorOf([] { MachineAccessor()->WriteString("Name", "v"); }),
                 std::string("Failed to set data for 'Name'"));
    }

    void aReadOnlyRegistryOpensForReadingOnly()
    {
        hive->Write(kMakerHive);
        const auto before = hive->Snapshot();
        // Exit code bits: 1 read-only open worked, 2 full-access open refused, 4 creating refused.
        const bool refusesNewKeys = hive->RefusesNewKeys();
        const int result = hive->ReadOnly([refusesNewKeys] {
            auto registry = MachineAccessor();
            int bits = 0;
            if (registry->OpenKeyReadOnly("SOFTWARE\\Maker\\Key") && registry->ReadString("Text") == "value")
                bits |= 1;
            // A second accessor, so that the paths are not taken relative to the key opened above.
            auto writer = MachineAccessor();
            if (!writer->OpenKey("SOFTWARE\\Maker\\Key", false) && !writer->OpenKey("SOFTWARE\\Maker\\Key", true))
                bits |= 2;
            try {
                if (refusesNewKeys)
                    writer->CreateKey("SOFTWARE\\Other");
            } catch (const ERegistryException& error) {
                if (error.Message() == "Failed to create key SOFTWARE\\Other")
                    bits |= 4;
            }
            return bits;
        });
        QCOMPARE(result, refusesNewKeys ? 7 : 3);
        QCOMPARE(hive->Snapshot(), before);
    }
};

QObject* NewTestRegistryAccessor()
{
    return new TestRegistryAccessor;
}

#include "TestRegistryAccessor.moc"
