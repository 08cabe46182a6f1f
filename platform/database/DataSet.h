#pragma once

#include "Component.h"
#include "Strings.h"

#include <QObject>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TDataSet;

// Tells data-aware controls that a data set has opened or closed.
class DataSetNotifier : public QObject {
    Q_OBJECT

signals:
    void StateChanged();
};

// A persistent field of a data set: bound by name to the result column when the data set opens.
class TStringField : public TComponent {
public:
    using TComponent::TComponent;
    ~TStringField() override;

    std::string FieldName;
    int Size = 20;
    bool FixedChar = false;
    std::string Origin;

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);

    bool ReadProperty(const std::string& name, const QJsonValue& value, TComponent& root) override;

private:
    friend class TDataSet;
    TDataSet* dataSet_ = nullptr;
};

// The values of one column of a result, held compactly: the code page 936 bytes of every value one
// after another, and for each value where it ends, with a mark for NULL. There is no object per value.
class ColumnValues {
public:
    void Reserve(std::size_t values);
    // Room for about this many more bytes of text, as a driver announced a long value's length.
    void ReserveMore(std::size_t bytes);
    // Appends a value that a driver gave whole, as UTF-16 or as UTF-8 (where bytes are no UTF-8,
    // U+FFFD takes their place).
    void AppendText(std::u16string_view text);
    void AppendUtf8(std::string_view text);
    // Appends a value that arrives in parts: the text of each part, then the end of the value.
    void AppendPart(std::u16string_view text);
    void EndText();
    void AppendNull();

    std::size_t Size() const { return ends_.size(); }
    // A value; empty for NULL.
    std::optional<std::string_view> At(std::size_t index) const;

private:
    void EndValue(std::uint32_t nullMark);

    static constexpr std::uint32_t kNull = 0x80000000;
    std::string bytes_;
    std::vector<std::uint32_t> ends_; // the end offset, and kNull for a NULL value
};

class TDataSet : public TComponent {
public:
    using TComponent::TComponent;
    ~TDataSet() override;

    bool Active() const { return active_; }
    // True when the open result has no rows.
    bool Eof() const { return RecordCount() == 0; }
    void Open();
    // Ends the result; closing a closed data set does nothing.
    void Close();

    // The fields: the persistent ones, or, without any, one for each result column.
    const std::vector<std::string>& FieldNames() const { return result_.fieldNames; }
    int FieldIndex(const std::string& fieldName) const;
    std::size_t RecordCount() const { return result_.columns.empty() ? 0 : result_.columns.front().Size(); }
    // The value of a field of a record, as code page 936 text; empty for NULL.
    std::optional<std::string_view> Value(std::size_t record, std::size_t field) const
    {
        return result_.columns[field].At(record);
    }
    const std::vector<TStringField*>& PersistentFields() const { return persistentFields_; }

    DataSetNotifier* Notifier() { return &notifier_; }

    struct Result {
        std::vector<std::string> fieldNames;
        std::vector<ColumnValues> columns; // one for each field
    };

protected:
    virtual Result Execute() = 0;

private:
    friend class TStringField;
    std::vector<TStringField*> persistentFields_;
    Result result_;
    bool active_ = false;
    DataSetNotifier notifier_;
};

// A statement run on the database that the default session holds under DatabaseName. The result is
// read whole and the statement released, so no cursor stays open afterwards. Text is read as the
// driver decodes it; values of columns of a known, modest width are read in blocks of rows, longer
// ones a value at a time, in parts, so that memory follows the data, not its longest value. It waits
// for a server that sends nothing no longer than the database's statement time-out allows.
class TQuery : public TDataSet {
public:
    using TDataSet::TDataSet;

    std::string DatabaseName;
    TStrings SQL;

    bool ReadProperty(const std::string& name, const QJsonValue& value, TComponent& root) override;

protected:
    Result Execute() override;
};

// Connects data-aware controls to a data set.
class TDataSource : public TComponent {
public:
    using TComponent::TComponent;

    TDataSet* DataSet = nullptr;
    bool AutoEdit = true;

    bool ReadProperty(const std::string& name, const QJsonValue& value, TComponent& root) override;
};
