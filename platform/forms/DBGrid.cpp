/*
 * Shows a data set's records as a read-only table. DataSetModel finds each configured column's
 * field by name and reads values from the data set, converting them from Cp936 and making every
 * character visible. TDBGrid puts that model behind a record-indicator header and a delegate that
 * highlights only the current cell. The model resets whenever its columns, its data set, the
 * notifier's StateChanged signal or its revealed state change, and each reset makes the first
 * record current. Withdraw detaches a hidden grid from its window, and setVisible(true) puts it
 * back; until then a GridKeeper child of the window deletes the grid if the window goes first.
 */
#include "DBGrid.h"

#include "Cp936.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPolygonF>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// The triangle spans 4.5 pixels across the section's centre, so it fits inside this fixed width.
constexpr int kIndicatorWidth = 11;
// Rows are the text's height and this much more, as the grid's default rows are.
constexpr int kRowPadding = 3;

// Anything other than "center" or "right" gives left alignment. This includes the empty string
// that a missing list entry yields.
Qt::Alignment TitleAlignment(const QString& name)
{
    if (name == "center")
        return Qt::AlignCenter;
    if (name == "right")
        return Qt::AlignRight | Qt::AlignVCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// The record-indicator column at a grid's left edge: a small black triangle pointing right at the
// current record, and nothing while there is none.
class RecordIndicator : public QHeaderView {
public:
    explicit RecordIndicator(QWidget* parent);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

RecordIndicator::RecordIndicator(QWidget* parent) : QHeaderView(Qt::Vertical, parent)
{
    // With a fixed width and no section highlighting, the triangle is the only mark of the current
    // row.
    setSectionResizeMode(QHeaderView::Fixed);
    setFixedWidth(kIndicatorWidth);
    setHighlightSections(false);
}

void RecordIndicator::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // The style leaves its own clip on the painter, so the section is drawn on a copy of its state.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    // With no current index, the row is -1 and matches no section, so nothing is drawn.
    if (selectionModel() == nullptr || selectionModel()->currentIndex().row() != logicalIndex)
        return;
    const QPointF middle = QRectF(rect).center();
    // Relative to the section's centre, the triangle is 8 pixels tall and 4.5 wide. In an 11-pixel
    // section starting at x 0, the centre is 5.5, so the triangle spans x 3.5 to 8.
    const QPolygonF triangle{middle + QPointF(-2, -4), middle + QPointF(2.5, 0), middle + QPointF(-2, 4)};
    painter->save();
    // Rows may be shorter than the 8-pixel triangle (FitRowsToFont allows 1 pixel), so drawing
    // stays inside this section.
    painter->setClipRect(rect);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::black);
    painter->drawPolygon(triangle);
    painter->restore();
}

} // namespace

// Fast path: when every UTF-16 unit is printable ASCII (0x20 to 0x7E), the input is returned
// unchanged.
QString ShownText(const QString& text)
{
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; }))
        return text;
    QString shown;
    shown.reserve(text.size());
    // toUcs4 joins surrogate pairs, so each character is tested by its full code point.
    for (const char32_t character : text.toUcs4()) {
        const auto category = QChar::category(character);
        // For example, a tab (0x09) becomes U+2409, and a line feed (0x0A) becomes U+240A.
        if (character < 0x20)
            shown += QChar(static_cast<char16_t>(0x2400 + character));
        else if (character == 0x7F)
            shown += QChar(u'\u2421');
        else if (category == QChar::Other_Control || category == QChar::Other_Format ||
                 category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
            shown += QStringLiteral("<U+%1>").arg(static_cast<uint>(character), 4, 16, QChar(u'0')).toUpper();
        else
            shown += QStringView(QChar::fromUcs4(character));
    }
    return shown;
}

DataSetModel::DataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

// The first reset tells views the column count changed; Reload then maps the new columns to field
// indexes.
void DataSetModel::SetColumns(std::vector<Column> columns)
{
    beginResetModel();
    columns_ = std::move(columns);
    endResetModel();
    Reload();
}

// The old notifier's connections are dropped first, so a data set no longer shown cannot trigger
// reloads.
void DataSetModel::SetDataSet(TDataSet* dataSet)
{
    if (notifier_)
        disconnect(notifier_, nullptr, this, nullptr);
    dataSet_ = dataSet;
    notifier_ = dataSet != nullptr ? dataSet->Notifier() : nullptr;
    if (notifier_)
        connect(notifier_, &DataSetNotifier::StateChanged, this, &DataSetModel::Reload);
    Reload();
}

// Repeating the current state does nothing, so the current record is not reset to the first one.
void DataSetModel::SetRevealed(bool revealed)
{
    if (revealed == revealed_)
        return;
    revealed_ = revealed;
    Reload();
}

// Returns null unless the model is revealed, the notifier still exists (notifier_ is a QPointer)
// and the data set is active. A null result gives zero rows and empty cells.
const TDataSet* DataSetModel::ActiveDataSet() const
{
    return revealed_ && notifier_ && dataSet_->Active() ? dataSet_ : nullptr;
}

// fieldIndexes_ holds one entry per column, in column order, while a data set is active; otherwise
// it is empty, and data() returns before reading it.
void DataSetModel::Reload()
{
    beginResetModel();
    fieldIndexes_.clear();
    if (const TDataSet* dataSet = ActiveDataSet()) {
        for (const auto& column : columns_)
            fieldIndexes_.push_back(dataSet->FieldIndex(column.fieldName));
    }
    endResetModel();
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    const TDataSet* dataSet = ActiveDataSet();
    return parent.isValid() || dataSet == nullptr ? 0 : static_cast<int>(dataSet->RecordCount());
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    const TDataSet* dataSet = ActiveDataSet();
    if (role != Qt::DisplayRole || dataSet == nullptr || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    // A negative field index leaves every cell of that column blank.
    const int field = fieldIndexes_.at(static_cast<std::size_t>(index.column()));
    if (field < 0)
        return {};
    const auto value = dataSet->Value(static_cast<std::size_t>(index.row()), static_cast<std::size_t>(field));
    // An empty value shows as an empty cell; any other value is decoded from Cp936, then passed
    // through ShownText.
    return value ? ShownText(Cp936::ToUnicode(*value)) : QString();
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The record indicator shows no text; read aloud, a row's header is its number.
    if (orientation == Qt::Vertical) {
        if (role == Qt::DisplayRole)
            return QString();
        if (role == Qt::AccessibleTextRole)
            return QString::number(section + 1);
        return {};
    }
    // Sections outside the column list answer nothing.
    if (section < 0 || section >= columnCount())
        return {};
    const auto& column = columns_[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole)
        return column.title;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(column.titleAlignment);
    return {};
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const
{
    // No ItemIsEditable flag, so cells stay read-only whatever the edit triggers are.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// Highlights the grid's current cell, and no other, while the grid has the focus.
class CurrentCellHighlight : public QStyledItemDelegate {
public:
    explicit CurrentCellHighlight(QAbstractItemView* view) : QStyledItemDelegate(view), view_(view) {}

protected:
    // The view uses NoSelection, so these flags are the only highlight. A cell is drawn selected
    // and focused only when it is the current index and the view has focus; the focus handlers
    // repaint so the highlight follows focus.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        CutToWhatFits(option);
        const bool current = view_->hasFocus() && index == view_->currentIndex();
        option->state.setFlag(QStyle::State_Selected, current);
        option->state.setFlag(QStyle::State_HasFocus, current);
    }

private:
    // A cell shows only what fits of its value, and no character is narrower than a pixel, so the
    // text is cut at one character more than the cell is wide, with the ellipsis the style's own
    // cut would show. The style then lays out that much instead of the whole value: a value of
    // millions of characters costs no more to paint than a short one. (A size hint, asked without
    // a cell, still measures the whole value.)
    static void CutToWhatFits(QStyleOptionViewItem* option)
    {
        // A cell with no width gets its full text, since there is no width to cut to.
        if (option->rect.width() <= 0)
            return;
        // For example, a 40-pixel cell keeps 41 of a 100-character value and adds an ellipsis.
        qsizetype length = option->rect.width() + 1;
        if (option->text.size() <= length)
            return;
        // Keeping a lone high surrogate would split a pair, so the cut drops it; the example above
        // would keep 40.
        if (option->text.at(length - 1).isHighSurrogate())
            --length;
        option->text.truncate(length);
        option->text += QChar(u'\u2026');
    }

    // The view is this delegate's parent, so the pointer stays valid as long as the delegate
    // exists.
    QAbstractItemView* view_;
};

// A child of a window that destroys a grid taken out of it with it.
class GridKeeper : public QObject {
public:
    // As a child of the window, the keeper is deleted with it and takes the grid along. A grid
    // already deleted leaves grid_ null, so the delete does nothing.
    GridKeeper(QWidget* window, QWidget* grid) : QObject(window), grid_(grid) {}
    ~GridKeeper() override { delete grid_.data(); }
    // Clears grid_, so deleting the keeper afterwards leaves the grid alive.
    void Release() { grid_ = nullptr; }

private:
    QPointer<QWidget> grid_;
};

struct TDBGrid::Place {
    QPointer<QWidget> window;
    QRect geometry;
    QPointer<QWidget> nextInTabOrder;
    // Owned by the window until setVisible releases and deletes it.
    GridKeeper* keeper = nullptr;
};

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent), model_(new DataSetModel(this))
{
    setVerticalHeader(new RecordIndicator(this));
    setModel(model_);
    setEditTriggers(NoEditTriggers);
    // No selection is stored; CurrentCellHighlight draws the current cell instead.
    setSelectionMode(NoSelection);
    setItemDelegate(new CurrentCellHighlight(this));
    // Tab and Shift+Tab then leave the grid instead of moving between cells.
    setTabKeyNavigation(false);
    setShowGrid(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    // Every reset, including the one on opening a data set, makes the first record current.
    connect(model_, &QAbstractItemModel::modelReset, this, &TDBGrid::ShowFirstRecord);
    // Connected after setModel, because setModel replaces the selection model. The header repaints
    // so the triangle follows the current row.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, verticalHeader()->viewport(),
            qOverload<>(&QWidget::update));
    FitRowsToFont();
}

TDBGrid::~TDBGrid() = default;

// Does nothing when the grid is already withdrawn, visible to its parent, or has no parent.
void TDBGrid::Withdraw()
{
    if (place_ != nullptr || isVisibleTo(parentWidget()) || parentWidget() == nullptr)
        return;
    place_ = std::make_unique<Place>();
    place_->window = parentWidget();
    place_->geometry = geometry();
    QWidget* next = nextInFocusChain();
    // Skips controls that cannot take focus to find the one the grid should precede. If the chain
    // wraps back to the grid, nothing is recorded.
    while (next != nullptr && next != this && next->window() == window() && next->focusPolicy() == Qt::NoFocus)
        next = next->nextInFocusChain();
    place_->nextInTabOrder = next != this ? next : nullptr;
    place_->keeper = new GridKeeper(place_->window, this);
    setParent(nullptr);
    // While withdrawn, the model holds no rows for anything to read.
    model_->SetRevealed(false);
}

void TDBGrid::setVisible(bool visible)
{
    if (visible && place_ != nullptr) {
        // place_ is emptied before showing, so any nested setVisible takes the plain path; the
        // Place is freed when this block ends.
        const auto place = std::move(place_);
        if (place->keeper != nullptr) {
            // Released before deletion so the keeper's destructor does not delete the grid.
            place->keeper->Release();
            delete place->keeper;
        }
        setParent(place->window);
        setGeometry(place->geometry);
        // Puts the grid just before the control recorded when it was withdrawn.
        if (place->nextInTabOrder != nullptr)
            QWidget::setTabOrder(this, place->nextInTabOrder);
        // Revealing resets the model, so the rows and the first current record exist before the
        // grid appears.
        model_->SetRevealed(true);
        QTableView::setVisible(true);
        // Puts the grid in front of its sibling controls.
        raise();
        return;
    }
    QTableView::setVisible(visible);
}

void TDBGrid::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    // The current cell's highlight depends on focus, so the cells are repainted.
    viewport()->update();
}

void TDBGrid::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void TDBGrid::changeEvent(QEvent* event)
{
    // Rows are refitted before the base class handles the change.
    if (event->type() == QEvent::FontChange)
        FitRowsToFont();
    QTableView::changeEvent(event);
}

void TDBGrid::FitRowsToFont()
{
    // Allows rows shorter than the header's default minimum. For example, a font 13 pixels high
    // gives 16-pixel rows.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + kRowPadding);
}

void TDBGrid::ShowFirstRecord()
{
    // An empty model leaves no current index, so the indicator shows nothing.
    if (model_->rowCount() > 0)
        setCurrentIndex(model_->index(0, 0));
}

// ColumnFields decides how many columns there are. A missing title is empty, a missing alignment
// is left, and a width that is not a number gives 0.
void TDBGrid::LinkDataSource(const TComponent& owner)
{
    const auto fields = property("ColumnFields").toStringList();
    const auto titles = property("ColumnTitles").toStringList();
    const auto widths = property("ColumnWidths").toStringList();
    const auto alignments = property("ColumnTitleAlignments").toStringList();
    std::vector<DataSetModel::Column> columns;
    for (qsizetype i = 0; i < fields.size(); ++i)
        columns.push_back({fields[i].toStdString(), titles.value(i), TitleAlignment(alignments.value(i))});
    model_->SetColumns(std::move(columns));
    // Widths are set after SetColumns, so the columns already exist.
    for (qsizetype i = 0; i < widths.size(); ++i)
        setColumnWidth(static_cast<int>(i), widths[i].toInt());
    // An unknown data source name leaves the model with no data set. The data set is set after the
    // columns, so its Reload maps the new columns' names.
    const auto* source = owner.FindComponentOf<TDataSource>(property("DataSource").toString().toStdString());
    model_->SetDataSet(source != nullptr ? source->DataSet : nullptr);
}
