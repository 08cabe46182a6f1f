/*
 * Looks up NAME=value lines by name and joins all lines into one text, both by scanning the lines
 * in order.
 */
#include "Strings.h"

#include "Cp936.h"

std::string TStrings::Values(const std::string& name) const
{
    for (const auto& line : lines_) {
        const auto equals = line.find('=');
        if (equals != std::string::npos && Cp936::EqualsIgnoringAsciiCase(line.substr(0, equals), name))
            return line.substr(equals + 1);
    }
    // No match gives an empty string, the same as a matching line with an empty value.
    return {};
}

std::string TStrings::Text() const
{
    std::string text;
    for (std::size_t i = 0; i < lines_.size(); ++i)
        text += (i == 0 ? "" : "\n") + lines_[i];
    return text;
}
