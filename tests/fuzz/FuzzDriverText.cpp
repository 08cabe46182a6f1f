// The conversion of driver text into cell values: values a driver gives as UTF-16 (the input, cut into
// values at every zero unit, with an empty value standing for NULL) are kept in a column and read back
// as the grid shows them. Whatever the units, no crash; each value reads back as it was, but for lone
// surrogates, which become U+FFFD.
#include "Cp936.h"
#include "DataSet.h"
#include "FuzzCheck.h"

#include <QString>

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, units.size() * 2);
    std::vector<std::u16string> values(1);
    for (const char16_t unit : units) {
        if (unit == 0)
            values.emplace_back();
        else
            values.back() += unit;
    }

    ColumnValues column;
    for (const auto& value : values) {
        if (value.empty())
            column.AppendNull();
        else
            column.AppendText(value);
    }
    FUZZ_CHECK(column.Size() == values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto cell = column.At(i);
        FUZZ_CHECK(cell.has_value() == !values[i].empty());
        if (!cell)
            continue;
        // Built unit by unit: QString::fromStdU16String would take a leading U+FEFF for a byte-order
        // mark and drop it, where a database's text keeps it.
        const QString given(reinterpret_cast<const QChar*>(values[i].data()), static_cast<qsizetype>(values[i].size()));
        FUZZ_CHECK(Cp936::ToUnicode(*cell) == WithoutLoneSurrogates(given));
    }
    return 0;
}
