#include "Cp936.h"
#include "DBGrid.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QImage>
#include <QStandardItemModel>
#include <QTest>

namespace {

// A data set whose one field holds the given values.
class FixedDataSet : public TDataSet {
public:
    explicit FixedDataSet(std::vector<std::string> values) : TDataSet(nullptr), values_(std::move(values)) {}

protected:
    Result Execute() override
    {
        Result result;
        result.fieldNames = {"us_pass"};
        result.columns.resize(1);
        for (const auto& value : values_)
            result.columns[0].AppendText(Cp936::ToUnicode(value).toStdU16String());
        return result;
    }

private:
    std::vector<std::string> values_;
};

QString Text(const char16_t* text)
{
    return QString::fromUtf16(text);
}

} // namespace

class TestDBGrid : public QObject {
    Q_OBJECT

private slots:
    // Staff read these values off the screen to type them elsewhere: every character shows, in the
    // order it has.
    void valuesShowEveryCharacterInItsOrder_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain text") << "S3cret!"
                                    << "S3cret!";
        QTest::newRow("Chinese and beyond the plane") << Text(u"一楼\U0001F600") << Text(u"一楼\U0001F600");
        QTest::newRow("a zero character") << QStringView(u"A\0BC", 4).toString() << Text(u"A\u2400BC");
        QTest::newRow("tab, line breaks, delete") << Text(u"a\tb\r\n\u007f") << Text(u"a\u2409b\u240d\u240a\u2421");
        QTest::newRow("right-to-left override") << Text(u"a\u202ebc") << "a<U+202E>bc";
        QTest::newRow("marks and isolates")
            << Text(u"\u200e1\u200f2\u20663\u2069") << "<U+200E>1<U+200F>2<U+2066>3<U+2069>";
        QTest::newRow("zero-width and byte-order mark") << Text(u"a\u200bb\ufeff") << "a<U+200B>b<U+FEFF>";
        QTest::newRow("C1 control, line separator") << Text(u"a\u0085b\u2028") << "a<U+0085>b<U+2028>";
        QTest::newRow("a byte no driver could decode") << Text(u"A\ufffdB") << Text(u"A\ufffdB");
    }
    void valuesShowEveryCharacterInItsOrder()
    {
        QFETCH(QString, value);
        QFETCH(QString, shown);
        QCOMPARE(ShownText(value), shown);
        // The same through the grid's model, from the text as the data layer keeps it.
        FixedDataSet dataSet({Cp936::FromUnicodeExtended(value)});
        DataSetModel model;
        QAbstractItemModelTester tester(&model);
        model.SetColumns({{"us_pass", "密码"}});
        model.SetDataSet(&dataSet);
        dataSet.Open();
        QCOMPARE(model.data(model.index(0, 0), Qt::DisplayRole).toString(), shown);
    }

    // A value far longer than its cell looks as it would if the grid laid all of it out, as a plain
    // table view does: its beginning and the style's ellipsis. The grid paints the cell from a cut of
    // the value, which must not show.
    void aLongValueShowsItsBeginning_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::newRow("Latin") << "S3cret!";
        QTest::newRow("narrow characters") << "il.";
        QTest::newRow("Chinese") << Text(u"一楼阅览室");
        QTest::newRow("beyond the plane") << Text(u"\U0001F600a");
    }
    void aLongValueShowsItsBeginning()
    {
        QFETCH(QString, unit);
        const QString value = unit.repeated(200'000 / unit.size());
        const auto firstCell = [](QTableView& view) {
            view.resize(300, 100);
            view.setColumnWidth(0, 160);
            view.show();
            return view.viewport()->grab(view.visualRect(view.model()->index(0, 0))).toImage();
        };

        FixedDataSet dataSet({Cp936::FromUnicodeExtended(value)});
        TDBGrid grid;
        grid.Model()->SetColumns({{"us_pass", "密码"}});
        grid.Model()->SetDataSet(&dataSet);
        dataSet.Open();

        QStandardItemModel whole(1, 1);
        whole.setItem(0, 0, new QStandardItem(value));
        QTableView plain;
        plain.setModel(&whole);
        plain.setFont(grid.font());
        plain.verticalHeader()->setMinimumSectionSize(1);
        plain.verticalHeader()->setDefaultSectionSize(grid.rowHeight(0));

        const QImage shown = firstCell(grid), expected = firstCell(plain);
        QCOMPARE(shown.size(), expected.size());
        QCOMPARE(shown, expected);
    }
};

QObject* NewTestDBGrid()
{
    return new TestDBGrid;
}

#include "TestDBGrid.moc"
