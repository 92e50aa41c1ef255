/*
 * Checks that live queries and the item model built on them follow edits to an in-memory store.
 * Edits go through the context, and StoreFixture::processQueuedEvents() ends the turn so that
 * queued re-runs take place before results are compared. One test counts the signals of bare
 * queries, one plays scripted edits while watching model signals and a selection, and one makes
 * 300 turns of random edits and checks each row and persistent index. init() gives each test row
 * an empty container, and the queries and models are locals, so they are gone before cleanup()
 * drops it.
 */
#include "models/book.h"
#include "models/borrower.h"
#include "models/friendbook.h"
#include "models/libraryschema.h"
#include "models/loan.h"
#include "store/livequery.h"
#include "store/modelcontainer.h"
#include "store/recordlistmodel.h"
#include "support/storefixture.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

using namespace tomekeeper;

namespace {

// Keeps books that are not on the wishlist, sorted by title. Books with equal titles compare as
// equal, so this ordering does not say which of them comes first.
FetchDescriptor<Book> ownedByTitle()
{
    return {[](const Book &book) { return !book.onWishlist(); },
            [](const Book &a, const Book &b) { return a.title() < b.title(); },
            {}};
}

// Reads titles through the model's data(), as a view would, so the comparison covers the model and
// not just the query beneath it.
QStringList rows(const QAbstractItemModel &model)
{
    QStringList list;
    for (int row = 0; row < model.rowCount(); ++row)
        list << model.index(row, 0).data().toString();
    return list;
}

} // namespace

// Live queries re-run after each turn with changes of their type, and their item model reports the
// smallest changes, keeping selections.
class TestLiveQuery : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_container = ModelContainer::openInMemory(LibrarySchema::schema());
        QVERIFY(m_container);
        // The tests rely on nothing being saved without a call to save(): the first one expects
        // its rollback to leave no loan at all, although several turns have passed by then.
        context().setAutosaveDelay(0);
    }
    void cleanup() { m_container.reset(); }

    void reevaluatesAfterChanges()
    {
        Book *dune = context().insert(std::make_unique<Book>(QStringLiteral("Dune")));
        Book *emma = context().insert(std::make_unique<Book>(QStringLiteral("Emma")));
        Borrower *ada = context().insert(std::make_unique<Borrower>(QStringLiteral("Ada")));
        // Without a return date the loan is still active, which makes Emma the one book lent out.
        Loan *loan = context().insert(std::make_unique<Loan>(emma, ada, QDateTime::currentDateTimeUtc(), std::nullopt));
        // A query on a value derived from another type: books with a copy out.
        LiveQuery<Book> lentOut(context(), {[](const Book &book) { return !book.activeLoans().empty(); }, {}, {}});
        // No FriendBook is touched in this test, so this query shows that changes to other types
        // do not make it report.
        LiveQuery<FriendBook> friendBooks(context());
        QSignalSpy lentOutSpy(&lentOut, &LiveQueryBase::resultsChanged);
        QSignalSpy friendSpy(&friendBooks, &LiveQueryBase::resultsChanged);
        QCOMPARE(lentOut.results(), std::vector<Book *>{emma});
        StoreFixture::processQueuedEvents();
        // Drops what the inserts above caused, so the counts below start from zero. friendSpy is
        // not cleared, so its final count covers those inserts too.
        lentOutSpy.clear();

        loan->setReturnDate(QDateTime::currentDateTimeUtc());
        // A second change in the same turn, so that the single signal expected below shows the two
        // being handled together.
        loan->setNotes(QStringLiteral("back"));
        QCOMPARE(lentOut.results(), std::vector<Book *>{emma}); // until the turn ends
        StoreFixture::processQueuedEvents();
        QCOMPARE(lentOutSpy.count(), 1);
        QVERIFY(lentOut.results().empty());

        // Moves the loan to another book and opens it again in one turn, so the result goes from
        // empty straight to Dune.
        loan->setBook(dune);
        loan->setReturnDate(std::nullopt);
        StoreFixture::processQueuedEvents();
        QCOMPARE(lentOut.results(), std::vector<Book *>{dune});

        context().remove(*dune);
        StoreFixture::processQueuedEvents();
        QVERIFY(lentOut.results().empty());
        context().rollback();
        StoreFixture::processQueuedEvents();
        QVERIFY(lentOut.results().empty()); // nothing was saved: the first state again, with no loan at all
        QCOMPARE(context().count<Loan>(), 0);
        // One signal each for the returned loan, the loan moved to Dune, the removal of Dune and
        // the rollback. The last one counts although the result was empty before and after.
        QCOMPARE(lentOutSpy.count(), 4);
        QCOMPARE(friendSpy.count(), 1); // only the rollback, which may have touched anything

        // A new descriptor re-runs at once.
        Book *wish = context().insert(std::make_unique<Book>(QStringLiteral("Wish")));
        lentOut.setDescriptor(ownedByTitle());
        // The rollback took Dune and Emma away, which leaves Wish as the only owned book.
        QCOMPARE(lentOut.results(), std::vector<Book *>{wish});
    }

    void modelFollowsQuery_data()
    {
        // A step holds actions separated by a comma and a space, each a verb followed by titles.
        // An empty signal means that none of the four watched signals may fire, and an empty
        // selection means that the selected book has left the list.
        QTest::addColumn<QString>("step");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("selected");
        // The list starts as B D F H, sorted by title, with D selected.
        QTest::newRow("insert before the selection")
            << "insert A" << QStringList({"A", "B", "D", "F", "H"}) << "rowsInserted"
            << "D";
        QTest::newRow("insert two around it")
            << "insert C E" << QStringList({"B", "C", "D", "E", "F", "H"}) << "rowsInserted"
            << "D";
        // Adds a book titled A that the filter rejects, so the model must stay silent.
        QTest::newRow("insert on the wishlist") << "insert wish" << QStringList({"B", "D", "F", "H"}) << ""
                                                << "D";
        QTest::newRow("delete another") << "delete B" << QStringList({"D", "F", "H"}) << "rowsRemoved"
                                        << "D";
        QTest::newRow("delete the selection") << "delete D" << QStringList({"B", "F", "H"}) << "rowsRemoved"
                                              << "";
        QTest::newRow("filtered out") << "wishlist F" << QStringList({"B", "D", "H"}) << "rowsRemoved"
                                      << "D";
        // E still sorts between B and F, so the book stays at row 1 and only its data changes.
        QTest::newRow("retitled in place") << "retitle D E" << QStringList({"B", "E", "F", "H"}) << "dataChanged"
                                           << "E";
        // G sorts after F, so the selected book moves from row 1 to row 2 and the selection must
        // go with it.
        QTest::newRow("selection moves down") << "retitle D G" << QStringList({"B", "F", "G", "H"}) << "layoutChanged"
                                              << "G";
        // B becomes E and passes D, so the selected book moves from row 1 to row 0 without being
        // edited itself.
        QTest::newRow("another row moves past it")
            << "retitle B E" << QStringList({"D", "E", "F", "H"}) << "layoutChanged"
            << "D";
        // D becomes Z and goes last, C comes in and H goes out, so the selection moves from row 1
        // to row 3 in a single update.
        QTest::newRow("move, insert and delete at once")
            << "retitle D Z, insert C, delete H" << QStringList({"B", "C", "F", "Z"}) << "layoutChanged"
            << "Z";
        QTest::newRow("rollback") << "rollback" << QStringList({"B", "D", "F", "H"}) << "dataChanged"
                                  << "D";
    }
    void modelFollowsQuery()
    {
        QFETCH(QString, step);
        QFETCH(QStringList, expected);
        QFETCH(QString, signal);
        QFETCH(QString, selected);
        // Inserted out of order, so the list shows that the query sorts.
        for (const char *title : {"D", "H", "B", "F"})
            context().insert(std::make_unique<Book>(QString::fromLatin1(title)));
        // Saved so that the rollback row returns to these four books and not to an empty store.
        QVERIFY(context().save());
        LiveQuery<Book> query(context(), ownedByTitle());
        LiveQueryModel<Book> model(query, [](const Book &book, int role) {
            return role == Qt::DisplayRole ? QVariant(book.title()) : QVariant();
        });
        // Watches the model for the rest of the test and turns any breach of the item model rules,
        // such as row signals that do not match the row count, into a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QItemSelectionModel selection(&model);
        selection.select(model.index(1, 0), QItemSelectionModel::ClearAndSelect);
        // NoUpdate moves the current index without touching the selection, so the two can be
        // checked separately at the end.
        selection.setCurrentIndex(model.index(1, 0), QItemSelectionModel::NoUpdate);
        Book *selectedBook = model.itemAt(1);
        QCOMPARE(selectedBook->title(), QStringLiteral("D"));
        // Finishes the work queued by the inserts before the spies exist, so what they record
        // comes from the step alone.
        StoreFixture::processQueuedEvents();
        const std::vector<Record *> before = query.records();

        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
        QSignalSpy data(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // Both edits are undone within the same turn. The loop below then sees the single word
        // "rollback", which matches none of its verbs and does nothing.
        if (step == QLatin1String("rollback")) {
            selectedBook->setTitle(QStringLiteral("Y"));
            context().insert(std::make_unique<Book>(QStringLiteral("A")));
            context().rollback();
        }
        for (const QString &action : step.split(QStringLiteral(", "))) {
            const QStringList words = action.split(QLatin1Char(' '));
            const auto book = [&](const QString &title) {
                // Looks the title up again for each action, so it sees the edits made earlier in
                // the step. It gives null for an unknown title and the callers use the result
                // unchecked, so steps must name existing books.
                const auto found = context().fetch<Book>({[&](const Book &b) { return b.title() == title; }, {}, {}});
                return found.empty() ? nullptr : found.front();
            };
            if (words[0] == QLatin1String("insert") && words[1] == QLatin1String("wish"))
                context().insert(std::make_unique<Book>(QStringLiteral("A")))->setOnWishlist(true);
            else if (words[0] == QLatin1String("insert"))
                for (const QString &title : words.mid(1))
                    context().insert(std::make_unique<Book>(title));
            else if (words[0] == QLatin1String("delete"))
                context().remove(*book(words[1]));
            else if (words[0] == QLatin1String("wishlist"))
                book(words[1])->setOnWishlist(true);
            else if (words[0] == QLatin1String("retitle"))
                book(words[1])->setTitle(words[2]);
        }
        // Rows move only once the turn is over.
        QCOMPARE(query.records(), before);
        // The model has to wait as well, or a view would show rows that the query does not have
        // yet.
        for (int row = 0; row < model.rowCount(); ++row)
            QCOMPARE(model.recordAt(row), before[size_t(row)]);
        StoreFixture::processQueuedEvents();

        QCOMPARE(rows(model), expected);
        QCOMPARE(model.rowCount(), int(query.size()));
        for (int row = 0; row < model.rowCount(); ++row)
            QCOMPARE(model.recordAt(row), query.records()[size_t(row)]);
        // A reset would also produce the right rows, but it would throw away the selection and the
        // scroll position of a view.
        QCOMPARE(reset.count(), 0);
        const QHash<QString, int> counts{{QStringLiteral("rowsInserted"), int(inserted.count())},
                                         {QStringLiteral("rowsRemoved"), int(removed.count())},
                                         {QStringLiteral("layoutChanged"), int(layout.count())},
                                         {QStringLiteral("dataChanged"), int(data.count())}};
        if (signal.isEmpty()) {
            for (auto it = counts.begin(); it != counts.end(); ++it)
                QVERIFY2(it.value() == 0, qPrintable(it.key()));
        } else {
            // Other signals may come along with the named one, as in the step that moves, inserts
            // and deletes at once.
            QVERIFY2(counts.value(signal) > 0, qPrintable(signal));
            // Plain insertions and removals never reorder the rows that stay.
            if (signal != QLatin1String("layoutChanged"))
                QCOMPARE(layout.count(), 0);
        }

        const QModelIndexList selectedRows = selection.selectedIndexes();
        if (selected.isEmpty()) {
            QVERIFY(selectedRows.isEmpty());
        } else {
            QCOMPARE(selectedRows.size(), 1);
            QCOMPARE(selectedRows.front().data().toString(), selected);
            // Compares the record itself, since after a retitle the title alone would not show
            // that the same book is still selected.
            QCOMPARE(model.itemAt(selectedRows.front().row()), selectedBook);
            QCOMPARE(selection.currentIndex(), selectedRows.front());
            QCOMPARE(model.rowOf(selectedBook), selectedRows.front().row());
        }
    }

    void modelMatchesQueryOverRandomEdits()
    {
        // Many turns of mixed edits; after each, every row and every persistent index must still be right.
        LiveQuery<Book> query(context(), ownedByTitle());
        LiveQueryModel<Book> model(query, [](const Book &book, int role) {
            return role == Qt::DisplayRole ? QVariant(book.title()) : QVariant();
        });
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The fixed seed gives the same edits on each run, so a failure can be repeated.
        QRandomGenerator random(7);
        // Only the twelve letters A to L, so equal titles come up often and ties in the sort order
        // are exercised as well.
        const auto randomTitle = [&] { return QString(QChar(u'A' + random.bounded(12))); };
        for (int turn = 0; turn < 300; ++turn) {
            // Filled together with held: entry i in both stands for the same row before the edits.
            // The record pointers serve afterwards only as arguments to rowOf(), because some of
            // the books may have been removed.
            std::vector<QPersistentModelIndex> persistent;
            std::vector<Record *> held;
            for (int row = 0; row < model.rowCount(); ++row) {
                persistent.emplace_back(model.index(row, 0));
                held.push_back(model.recordAt(row));
            }
            const int edits = 1 + int(random.bounded(4));
            for (int edit = 0; edit < edits; ++edit) {
                // Fetched again for each edit, as the one before may have removed a book.
                const std::vector<Book *> books = context().fetch<Book>();
                Book *some = books.empty() ? nullptr : books[random.bounded(quint32(books.size()))];
                // An empty store leaves only the insert. Otherwise inserting, removing and
                // toggling the wishlist each have one chance in five, and retitling has two, since
                // 3 and 4 both reach the default.
                switch (some ? random.bounded(5) : 0) {
                case 0:
                    context().insert(std::make_unique<Book>(randomTitle()));
                    break;
                case 1:
                    context().remove(*some);
                    break;
                case 2:
                    some->setOnWishlist(!some->onWishlist());
                    break;
                default:
                    some->setTitle(randomTitle());
                    break;
                }
            }
            // About one turn in twenty is rolled back and about one in five of the others is
            // saved. Changes in the remaining turns stay pending, so a rollback can undo several
            // turns at once.
            if (random.bounded(20) == 0)
                context().rollback();
            else if (random.bounded(5) == 0)
                QVERIFY(context().save());
            StoreFixture::processQueuedEvents();

            QCOMPARE(model.rowCount(), int(query.size()));
            for (int row = 0; row < model.rowCount(); ++row)
                QCOMPARE(model.recordAt(row), query.records()[size_t(row)]);
            for (size_t i = 0; i < persistent.size(); ++i) {
                const int row = model.rowOf(held[i]);
                // An index must turn invalid exactly when its record has left the query, and
                // otherwise follow it to its new row.
                QCOMPARE(persistent[i].isValid(), row >= 0);
                if (row >= 0)
                    QCOMPARE(persistent[i].row(), row);
            }
        }
    }

private:
    ModelContext &context() { return m_container->mainContext(); }

    std::unique_ptr<ModelContainer> m_container;
};

// The selection model and the tester work without widgets, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestLiveQuery)
#include "tst_livequery.moc"
