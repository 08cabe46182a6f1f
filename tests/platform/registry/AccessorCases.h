#pragma once

#include "Exceptions.h"
#include "Registry.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>
#include <memory>
#include <string>

// What the accessor's tests start from: one key with a text, a binary and an empty value.
inline const std::string kMakerHive = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Maker\\Key]\r\n"
                                      "\"Text\"=\"value\"\r\n\"Binary\"=hex:01,02\r\n\"Empty\"=hex:\r\n\r\n";

// An accessor on HKEY_LOCAL_MACHINE.
inline std::unique_ptr<TRegistry> MachineAccessor()
{
    auto registry = std::make_unique<TRegistry>();
    registry->RootKey = RegistryRoot::LocalMachine;
    return registry;
}

// A registry file as administrators and the registry editor leave them (the registry file fuzzer's
// seeds); empty when it cannot be read.
inline QByteArray SampleFile(const QString& name)
{
    QFile file(QStringLiteral(REGISTRY_FILES "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The message of the ERegistryException that an action raises, or "<no error>".
inline std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ERegistryException& error) {
        return error.Message();
    }
    return "<no error>";
}
