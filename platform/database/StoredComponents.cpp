/*
 * Builds a stored layout's components in passes over the JSON "components" array. Each component
 * is first created from its "class" and named. Every other property is then read, and finally bind
 * runs and each component gets Loaded. Creating all components before reading any property lets a
 * property name a component that comes later in the array. An unknown class or an unreadable
 * property throws, and the owner keeps the components already adopted.
 */
#include "StoredComponents.h"

#include "DataSet.h"
#include "Database.h"
#include "Exceptions.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <map>

namespace {

template <typename T> std::unique_ptr<TComponent> Make(TComponent* owner)
{
    return std::make_unique<T>(owner);
}

// A new component of a class that stored layouts may name; empty for an unknown class.
std::unique_ptr<TComponent> CreateComponentOfClass(const std::string& className, TComponent* owner)
{
    using Factory = std::unique_ptr<TComponent> (*)(TComponent*);
    // Only these four class names can be built; any other name makes the reader throw.
    static const std::map<std::string, Factory> factories = {
        {"TDatabase", &Make<TDatabase>},
        {"TDataSource", &Make<TDataSource>},
        {"TQuery", &Make<TQuery>},
        {"TStringField", &Make<TStringField>},
    };
    const auto it = factories.find(className);
    return it == factories.end() ? nullptr : it->second(owner);
}

} // namespace

void ReadStoredComponents(TComponent& owner, const QString& resource, const std::function<void()>& bind)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception("Stored layout not found: " + resource.toStdString());
    // A file that is not a JSON object, or that has no components array, yields an empty array: no
    // components and no error.
    const auto components = QJsonDocument::fromJson(file.readAll()).object().value("components").toArray();
    std::vector<TComponent*> created;
    for (const auto& entry : components) {
        const auto className = entry.toObject().value("class").toString().toStdString();
        auto component = CreateComponentOfClass(className, &owner);
        if (component == nullptr)
            throw Exception("Class " + className + " not found");
        created.push_back(owner.Adopt(std::move(component)));
        created.back()->Name = entry.toObject().value("name").toString().toStdString();
    }
    // Index i matches the array, because the first pass adds one component for each entry or
    // throws.
    for (std::size_t i = 0; i < created.size(); ++i) {
        const auto properties = components.at(static_cast<qsizetype>(i)).toObject();
        for (auto it = properties.begin(); it != properties.end(); ++it) {
            const auto name = it.key().toStdString();
            if (name != "class" && name != "name" && !created[i]->ReadProperty(name, it.value(), owner))
                throw Exception("Error reading " + created[i]->Name + "." + name + ": Property does not exist");
        }
    }
    bind();
    for (TComponent* component : created)
        component->Loaded();
}
