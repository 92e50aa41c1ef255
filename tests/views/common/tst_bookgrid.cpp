/*
 * Covers the choice between list and covers, and the grid that shows the covers. The mode is
 * stored as a string in the preferences; pickers read it from there, write it on a click and
 * follow changes made by another picker. The grid side runs from plain arithmetic to a real
 * widget: a layout function turns a width into a column count and width, the cell works out its
 * height and title lines from its data, and the view must place its cards by the same numbers.
 */
#include "support/viewfixture.h"
#include "views/common/bookgridcell.h"
#include "views/common/bookgridcolumns.h"
#include "views/common/bookgridview.h"
#include "views/common/bookviewmode.h"
#include "views/common/viewmodepicker.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QToolButton>
#include <QtTest>

using namespace tomekeeper;

// The list/covers choice and the cover grid every book screen shares.
class TestBookGrid : public QObject {
    Q_OBJECT

private slots:
    void viewModeRawValues()
    {
        QCOMPARE(BookViewModeCases::rawValue(BookViewMode::List), QStringLiteral("list"));
        QCOMPARE(BookViewModeCases::rawValue(BookViewMode::Covers), QStringLiteral("covers"));
        QCOMPARE(BookViewModeCases::fromRawValue(QStringLiteral("covers")), BookViewMode::Covers);
        // An unknown string gives no mode, and the match is case-sensitive: "List" is refused
        // where "list" is the stored form.
        QCOMPARE(BookViewModeCases::fromRawValue(QStringLiteral("grid")), std::nullopt);
        QCOMPARE(BookViewModeCases::fromRawValue(QStringLiteral("List")), std::nullopt);
        QCOMPARE(BookViewModeCases::label(BookViewMode::Covers), QStringLiteral("Covers"));
        QCOMPARE(BookViewModeCases::symbol(BookViewMode::List), QStringLiteral("list.bullet"));
        QCOMPARE(BookViewModeCases::symbol(BookViewMode::Covers), QStringLiteral("square.grid.2x2"));
    }

    void storedModeStartsInListUnlessItNamesCovers_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<BookViewMode>("mode");
        QTest::newRow("unset") << QVariant() << BookViewMode::List;
        QTest::newRow("grid") << QVariant(QStringLiteral("grid")) << BookViewMode::List;
        QTest::newRow("covers") << QVariant(QStringLiteral("covers")) << BookViewMode::Covers;
    }
    void storedModeStartsInListUnlessItNamesCovers()
    {
        QFETCH(QVariant, stored);
        QFETCH(BookViewMode, mode);
        ViewFixture fixture;
        // The unset case writes nothing at all, so it tests a missing key and not a key with an
        // empty value.
        if (stored.isValid())
            fixture.preferences().setValue(Preferences::bookViewModeKey, stored);
        QCOMPARE(BookViewModeCases::current(fixture.preferences()), mode);
        ViewModePicker picker(fixture.preferences());
        QCOMPARE(picker.mode(), mode);
        QVERIFY(picker.segment(mode)->isChecked());
    }

    void pickersShareTheOneSetting()
    {
        ViewFixture fixture;
        ViewModePicker first(fixture.preferences());
        ViewModePicker second(fixture.preferences());
        // The spy is on the picker that is not clicked, to show that the change reaches it through
        // the shared preferences.
        QSignalSpy switched(&second, &ViewModePicker::modeChanged);
        QCOMPARE(first.accessibleName(), QStringLiteral("View"));
        QCOMPARE(first.toolTip(), QStringLiteral("Switch between a detailed list and a wall of covers"));
        QCOMPARE(first.segment(BookViewMode::List)->accessibleName(), QStringLiteral("List"));

        // Choosing the mode already in force writes nothing.
        first.segment(BookViewMode::List)->click();
        QVERIFY(!fixture.preferences().contains(Preferences::bookViewModeKey));

        // One click stores the string, moves the second picker to the same mode and makes it
        // signal exactly once, with no echo back and forth between the two.
        first.segment(BookViewMode::Covers)->click();
        QCOMPARE(fixture.preferences().value(Preferences::bookViewModeKey).toString(), QStringLiteral("covers"));
        QCOMPARE(second.mode(), BookViewMode::Covers);
        QVERIFY(second.segment(BookViewMode::Covers)->isChecked());
        QCOMPARE(switched.count(), 1);
        // A second Preferences object on the same file proves that the choice was written to disk
        // and not just held in memory.
        auto reread = Preferences::inFile(fixture.settingsPath());
        QCOMPARE(BookViewModeCases::current(*reread), BookViewMode::Covers);
    }

    // Columns share what the gaps of 16 leave over, within 120 to 150. At 300, two columns get
    // (300 - 16) / 2 = 142; at 620, four get (620 - 48) / 4 = 143. At 100 the single column is
    // raised to 120, and at 200 it is held to 150. At 664, four columns would get 154 and are held
    // to 150.
    void columnsFitTheWidth_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("count");
        QTest::addColumn<qreal>("columnWidth");
        QTest::newRow("one narrow column") << 100.0 << 1 << 120.0;
        QTest::newRow("one wide column") << 200.0 << 1 << 150.0;
        QTest::newRow("two") << 300.0 << 2 << 142.0;
        QTest::newRow("four") << 620.0 << 4 << 143.0;
        // Five columns of 120 would fit, but their cards would touch.
        QTest::newRow("five would touch") << 664.0 << 4 << 150.0;
    }
    void columnsFitTheWidth()
    {
        QFETCH(qreal, width);
        QFETCH(int, count);
        QFETCH(qreal, columnWidth);
        const BookGridColumns::Layout layout = BookGridColumns::layout(width, BookGridCell::cardWidth);
        QCOMPARE(layout.count, count);
        QCOMPARE(layout.columnWidth, columnWidth);
    }

    void columnsFollowTheAdaptiveRuleWithoutACard()
    {
        // 5 columns of 120 and 4 gaps of 16 need 664.
        QCOMPARE(BookGridColumns::layout(664).count, 5);
        // One pixel less than the five columns need drops the count to 4. A width of 0 still gives
        // one column, so code that divides by the count has no zero to meet.
        QCOMPARE(BookGridColumns::layout(663).count, 4);
        QCOMPARE(BookGridColumns::layout(0).count, 1);
    }

    // Subtitle and status treat an empty text differently. An empty subtitle takes no room, the
    // same as none at all, while an empty status still keeps its line, so the card is taller than
    // the bare one. The tallest height must be an upper bound for a card with both, or cards would
    // overlap in a grid with rows of one height.
    void cellLinesFollowTheirTexts()
    {
        BookGridCell::Data base{std::nullopt, QStringLiteral("Dune"), std::nullopt, std::nullopt, QColor()};
        const qreal bare = BookGridCell::cardHeight(base);
        BookGridCell::Data emptySubtitle = base;
        emptySubtitle.subtitle = QString();
        QCOMPARE(BookGridCell::cardHeight(emptySubtitle), bare);
        BookGridCell::Data emptyStatus = base;
        emptyStatus.statusText = QString();
        QVERIFY(BookGridCell::cardHeight(emptyStatus) > bare);
        BookGridCell::Data both = emptyStatus;
        both.subtitle = QStringLiteral("Frank Herbert");
        QVERIFY(BookGridCell::cardHeight(both) > BookGridCell::cardHeight(emptyStatus));
        QVERIFY(BookGridCell::cardHeight(both) <= BookGridCell::tallestCardHeight());
    }

    void longTitlesTakeTwoLinesAndEndInAnEllipsis()
    {
        const QStringList one = BookGridCell::titleLines(QStringLiteral("Dune"));
        QCOMPARE(one, QStringList{QStringLiteral("Dune")});
        const QString longTitle = QStringLiteral("The Remarkable and Entirely True History of the Lighthouse Keeper "
                                                 "Who Read Every Book Washed Ashore");
        const QStringList lines = BookGridCell::titleLines(longTitle);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.last().endsWith(QChar(0x2026)));
        // The first line is an unchanged start of the title; the cut is made in the last line,
        // which ends in the ellipsis character U+2026.
        QVERIFY(longTitle.startsWith(lines.first()));
    }

    void cellReadsItsRoles()
    {
        QStandardItemModel model;
        auto *item = new QStandardItem(QStringLiteral("Emma"));
        item->setData(QByteArray("not an image"), BookGridCell::CoverDataRole);
        item->setData(QStringLiteral("Jane Austen"), BookGridCell::SubtitleRole);
        // An empty string that is set must arrive as a present but empty status, since that
        // decides whether the card keeps a status line. The second item sets none of these roles
        // and must give no value for them.
        item->setData(QString(), BookGridCell::StatusTextRole);
        item->setData(QColor(Qt::red), BookGridCell::StatusColorRole);
        model.appendRow(item);
        model.appendRow(new QStandardItem(QStringLiteral("No cover")));
        const BookGridCell::Data data = BookGridCell::Data::from(model.index(0, 0));
        QCOMPARE(data.title, QStringLiteral("Emma"));
        QCOMPARE(data.coverData, QByteArray("not an image"));
        QCOMPARE(data.subtitle, QStringLiteral("Jane Austen"));
        QCOMPARE(data.statusText, QString());
        QCOMPARE(data.statusColor, QColor(Qt::red));
        const BookGridCell::Data bare = BookGridCell::Data::from(model.index(1, 0));
        QVERIFY(!bare.coverData && !bare.subtitle && !bare.statusText);
    }

    void gridLaysOutCardsInColumns()
    {
        ViewFixture fixture;
        QStandardItemModel model;
        for (int row = 0; row < 40; ++row)
            model.appendRow(new QStandardItem(QStringLiteral("Book %1").arg(row)));
        BookGridView grid(fixture.preferences(), fixture.covers());
        grid.setModel(&model);
        grid.resize(640, 500);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        const int columns = grid.columnCount();
        // The width comes from the viewport and not from the grid's 640, because a scroll bar or
        // frame takes part of it. Forty cards are enough to fill several rows.
        QCOMPARE(columns, BookGridColumns::layout(grid.viewport()->width(), BookGridCell::cardWidth).count);
        // The first row holds exactly that many cards, the next one starts below.
        const QRect first = grid.visualRect(model.index(0, 0));
        QCOMPARE(grid.visualRect(model.index(columns - 1, 0)).top(), first.top());
        QVERIFY(grid.visualRect(model.index(columns, 0)).top() > first.top());
        QVERIFY(grid.gridSize().width() >= BookGridCell::cardWidth);
        const int before = grid.columnCount();
        grid.resize(320, 500);
        // Retried, since a view may lay its items out again later than the resize call itself.
        QTRY_VERIFY(grid.columnCount() < before);
    }
};

QTEST_MAIN(TestBookGrid)
#include "tst_bookgrid.moc"
