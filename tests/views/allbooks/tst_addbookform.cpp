/*
 * Fills in an add-book form with no widgets and checks what reaches the store. A test sets the
 * form's public fields, calls beginAdd to claim the add and then finishAdd, which writes to the
 * model context and returns the Book. Each test function and data row runs against its own
 * in-memory container, so a count of one Book covers that test's adds alone.
 */
#include "models/book.h"
#include "models/libraryschema.h"
#include "store/modelcontainer.h"
#include "views/allbooks/addbookform.h"

#include <QtTest>

using namespace tomekeeper;

using Text = std::optional<QString>;

class TestAddBookForm : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_container = ModelContainer::openInMemory(LibrarySchema::schema());
        context().setAutosaveDelay(0);
    }
    void cleanup() { m_container.reset(); }

    void typedBookIsTrimmedAndEmptyFieldsAbsent()
    {
        AddBookForm form;
        form.title = QStringLiteral("  The Left Hand of Darkness \n");
        // Trimming touches the ends only: " reference, ministry " loses its outer spaces and keeps
        // the one after the comma.
        form.tags = QStringLiteral(" reference, ministry ");
        QVERIFY(form.beginAdd());
        Book *book = form.finishAdd(context());
        QCOMPARE(book->title(), QStringLiteral("The Left Hand of Darkness"));
        QCOMPARE(book->quantity(), 1);
        // Text() is an empty optional, so a field left blank must be stored as absent and not as
        // an empty string.
        QCOMPARE(book->author(), Text());
        QCOMPARE(book->genre(), Text());
        QCOMPARE(book->location(), Text());
        QCOMPARE(book->tags(), Text("reference, ministry"));
    }

    void blankTitleAndSecondPressAddNothing()
    {
        AddBookForm form;
        form.title = QStringLiteral(" \n\t");
        QVERIFY(!form.canAdd());
        QVERIFY(!form.beginAdd());
        // The refused blank attempt must not lock the form: the same object accepts a real title
        // straight afterwards.
        form.title = QStringLiteral("Dune");
        QVERIFY(form.beginAdd());
        QVERIFY(!form.beginAdd()); // Return pressed again while the first add runs
    }

    void copiesGoToNewOrOwnedBook()
    {
        AddBookForm first;
        first.title = QStringLiteral("Dune");
        first.quantity = 3;
        QVERIFY(first.beginAdd());
        Book *book = first.finishAdd(context());
        QCOMPARE(book->quantity(), 3);

        AddBookForm second;
        // "DUNE" matches the stored "Dune" regardless of case, so finishAdd returns the existing
        // record and raises it from 3 to 6 copies. The genre is taken over because the owned book
        // had none.
        second.title = QStringLiteral("DUNE");
        second.genre = QStringLiteral("SF");
        second.quantity = 3;
        QVERIFY(second.beginAdd());
        QCOMPARE(second.finishAdd(context()), book);
        QCOMPARE(book->quantity(), 6);
        QCOMPARE(book->genre(), Text("SF"));
        QCOMPARE(context().count<Book>(), 1);
    }

    void previewLine_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("shown");
        QTest::newRow("two characters") << "Du" << false;
        // The length is measured after trimming: six characters typed, two counted, one short of
        // the three needed.
        QTest::newRow("spaces do not count") << "  Du  " << false;
        QTest::newRow("three characters") << "Dun" << true;
    }
    void previewLine()
    {
        QFETCH(QString, title);
        QFETCH(bool, shown);
        AddBookForm form;
        form.title = title;
        QCOMPARE(form.previewLine().has_value(), shown);
        if (shown)
            QCOMPARE(*form.previewLine(),
                     QStringLiteral("No match found yet — the book will be added exactly as typed."));
    }

    void matchIsTakenOverWhenUsed()
    {
        AddBookForm form;
        form.title = QStringLiteral("dune");
        // A typed genre outranks the match, so "Classics" survives over "SF", while the match's
        // spelling replaces the typed title and its author fills the empty field.
        form.genre = QStringLiteral("Classics");
        form.match =
            BookLookupResult{QStringLiteral("Dune"), QStringLiteral("Frank Herbert"), {}, QStringLiteral("SF"), {}};
        form.matchCover = QByteArray("cover");
        QVERIFY(form.beginAdd());
        Book *book = form.finishAdd(context());
        QCOMPARE(book->title(), QStringLiteral("Dune"));
        QCOMPARE(book->author(), Text("Frank Herbert"));
        QCOMPARE(book->genre(), Text("Classics"));
        QCOMPARE(book->coverImageData(), std::optional<QByteArray>("cover"));
    }

private:
    // Dereferences the container, so it may be called only between init and cleanup.
    ModelContext &context() { return m_container->mainContext(); }
    std::unique_ptr<ModelContainer> m_container;
};

QTEST_GUILESS_MAIN(TestAddBookForm)
#include "tst_addbookform.moc"
