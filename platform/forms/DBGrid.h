#pragma once

#include "DataSet.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QTableView>

#include <memory>

// What a cell shows of a value: every character, in its order, and each one visible, since what the
// grid shows is read off the screen and typed elsewhere. A control character shows as its symbol
// (U+2400 on: "␀" for a zero), and a character that shows nothing or would change the order of
// the others on screen (the C1 controls, bidirectional and other formatting characters, the line and
// paragraph separators) as its code, "<U+202E>". Bytes a driver could not decode are U+FFFD already.
QString ShownText(const QString& text);

// The rows of a data set as a read-only table with fixed columns, each finding its field by name.
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT

public:
    struct Column {
        std::string fieldName;
        QString title;
        Qt::Alignment titleAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    };

    explicit DataSetModel(QObject* parent = nullptr);

    void SetColumns(std::vector<Column> columns);
    void SetDataSet(TDataSet* dataSet);
    // Whether the rows are there to be seen; a model of a grid out of sight has none, so that nothing
    // it tells its views (even in the notices assistive technology hears) holds a value.
    void SetRevealed(bool revealed);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void Reload();
    const TDataSet* ActiveDataSet() const;

    std::vector<Column> columns_;
    std::vector<int> fieldIndexes_;
    TDataSet* dataSet_ = nullptr;
    QPointer<DataSetNotifier> notifier_;
    bool revealed_ = true;
};

// A read-only data grid with a title row and a record-indicator column. Its stored layout keeps, as
// dynamic properties, the name of its data source ("DataSource") and its columns ("ColumnFields",
// "ColumnTitles", "ColumnWidths", "ColumnTitleAlignments": left, center or right). The current record
// is the first one when the data set opens, and follows the keyboard and the mouse; the indicator
// marks its row, and only the current cell is highlighted, only while the grid has the focus. Tab
// and Shift+Tab leave the grid for the next and previous control; the arrow keys, Page Up and Page
// Down, Home and End move within it. Rows are as tall as the cell font's text and a few pixels more.
//
// A hidden grid is no part of its window: assistive technology reads every widget of a window,
// hidden or not, and what a grid holds may be what the window hides until it is asked for. Withdraw
// takes the grid out of its window while it is hidden; showing it puts it back where it stood, in
// front of the other controls, at its place in the tab order.
class TDBGrid : public QTableView {
    Q_OBJECT

public:
    explicit TDBGrid(QWidget* parent = nullptr);
    ~TDBGrid() override;

    // Finds the data source named in the layout among the owner's components.
    void LinkDataSource(const TComponent& owner);
    DataSetModel* Model() const { return model_; }
    // Takes a hidden grid out of its window until it is shown.
    void Withdraw();

    void setVisible(bool visible) override;

protected:
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void FitRowsToFont();
    void ShowFirstRecord();

    DataSetModel* model_;
    // While withdrawn: where the grid stood, and a child of that window that destroys the grid with it.
    struct Place;
    std::unique_ptr<Place> place_;
};
