/*
 * Keeps the owned components as unique pointers and destroys them newest first. After that it
 * empties the variable registered with SetReference.
 */
#include "Component.h"

#include <algorithm>

TComponent::TComponent(TComponent* /*owner*/) {}

TComponent::~TComponent()
{
    DestroyComponents();
    if (clearReference_)
        clearReference_();
}

TComponent* TComponent::FindComponent(const std::string& name) const
{
    const auto it = std::find_if(components_.begin(), components_.end(),
                                 [&](const auto& component) { return component->Name == name; });
    return it == components_.end() ? nullptr : it->get();
}

void TComponent::DestroyComponent(TComponent* component)
{
    const auto it = std::find_if(components_.begin(), components_.end(),
                                 [&](const auto& owned) { return owned.get() == component; });
    if (it == components_.end())
        return;
    // Leave the list first, so that nothing reaches the component while it is being destroyed.
    auto owned = std::move(*it);
    // The component is destroyed when owned goes out of scope, after the erase.
    components_.erase(it);
}

void TComponent::DestroyComponents()
{
    while (!components_.empty()) {
        // Popped before it is destroyed, as in DestroyComponent, so the list never holds a
        // component being destroyed.
        auto newest = std::move(components_.back());
        components_.pop_back();
    }
}

bool TComponent::ReadProperty(const std::string& name, const QJsonValue& value, TComponent&)
{
    // Name is the only property known at this level, so every other name returns false.
    if (name != "Name")
        return false;
    Name = value.toString().toStdString();
    return true;
}
