#pragma once

#include "Component.h"

#include <QString>

#include <functional>

// Reads the non-visual components of a stored layout (a JSON resource) into their owner. They are all
// of the database classes: connections, queries, fields and data sources. Each is created, then every
// property is set (so that references between them resolve), then the owner binds its members and
// event handlers, and only then is each component told that the layout has been loaded, so that none
// acts on its properties before the owner is ready.
void ReadStoredComponents(TComponent& owner, const QString& resource, const std::function<void()>& bind);
