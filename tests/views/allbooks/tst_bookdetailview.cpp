/*
 * Runs the book detail screen against a stored book and checks that edits, returns, covers and
 * deletion reach the record. Tests find the child widgets by object name, act on them or call the
 * view directly, then read the model. The model changes at once, while labels and buttons are
 * refreshed from the event loop, so widget checks often wait and look the widget up again. The
 * last test puts the screen in its sheet and watches for anything the Return key sets off.
 */
#include "models/book.h"
#include "models/borrower.h"
#include "models/deletedbook.h"
#include "models/loan.h"
#include "support/viewfixture.h"
#include "views/allbooks/bookdetailssheet.h"
#include "views/allbooks/bookdetailview.h"
#include "views/common/navigationstack.h"
#include "views/common/undobanner.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace tomekeeper;

// The book detail screen: fields stored as typed, the copies stepper, returns with undo, covers, deleting.
class TestBookDetailView : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_fixture = std::make_unique<ViewFixture>();
        // Ownership goes into insert, and the raw pointer that comes back is what the tests use
        // until the fixture is reset.
        m_book = m_fixture->context().insert(std::make_unique<Book>(QStringLiteral("Emma")));
    }
    void cleanup() { m_fixture.reset(); }

    void fieldsStoreAsTyped()
    {
        m_book->setAuthor(QStringLiteral("Austen"));
        BookDetailView view(m_fixture->environment(), *m_book);
        QCOMPARE(view.windowTitle(), QStringLiteral("Emma"));
        auto *author = view.findChild<QLineEdit *>(QStringLiteral("authorField"));
        QCOMPARE(author->text(), QStringLiteral("Austen"));
        author->selectAll();
        QTest::keyClick(author, Qt::Key_Backspace);
        // Clearing the author stores an absent value, not an empty string.
        QCOMPARE(m_book->author(), std::nullopt);
        QTest::keyClicks(author, QStringLiteral("  "));
        // The author is not trimmed while typing, so two spaces are stored as two spaces.
        QCOMPARE(m_book->author(), QStringLiteral("  "));

        auto *title = view.findChild<QLineEdit *>(QStringLiteral("titleField"));
        title->selectAll();
        QTest::keyClick(title, Qt::Key_Backspace);
        // The title is a plain string, so clearing it leaves it empty rather than absent. The
        // window title follows a little later, hence the wait.
        QCOMPARE(m_book->title(), QString());
        QTRY_COMPARE(view.windowTitle(), QString());

        auto *location = view.findChild<QLineEdit *>(QStringLiteral("locationField"));
        // Unlike the author, the location is stored trimmed. The field must not be rewritten with
        // the trimmed text after each key: the space typed after "Shelf" would be lost and the
        // result would be "Shelf2".
        QTest::keyClicks(location, QStringLiteral(" Shelf 2 "));
        QCOMPARE(m_book->location(), QStringLiteral("Shelf 2"));
        QCOMPARE(m_book->storageLocation(), QStringLiteral("Shelf 2"));
    }

    void copiesNeverBelowCopiesOut()
    {
        m_book->setQuantity(3);
        // Two of the three copies go out before the view is built, which makes 2 the stepper's
        // minimum.
        lend();
        lend();
        BookDetailView view(m_fixture->environment(), *m_book);
        auto *copies = view.findChild<QSpinBox *>(QStringLiteral("copiesStepper"));
        QCOMPARE(copies->minimum(), 2);
        QCOMPARE(copies->maximum(), 99);
        QCOMPARE(copies->text(), QStringLiteral("Copies: 3"));
        copies->stepDown();
        // The first step goes from 3 to 2, and this one is held at the minimum.
        copies->stepDown();
        QCOMPARE(m_book->quantity(), 2);
        // Two copies less two out leaves none. The label is looked up on each try because the
        // refresh comes later.
        QTRY_COMPARE(view.findChild<QLabel *>(QStringLiteral("shelfLine"))->text(),
                     QStringLiteral("0 of 2 on the shelf"));
        QTRY_VERIFY(view.findChild<QLabel *>(QStringLiteral("allOutLabel")));
    }

    void returnShowsUndoBanner()
    {
        Loan *loan = lend();
        BookDetailView view(m_fixture->environment(), *m_book);
        QCOMPARE(view.findChildren<QWidget *>(QStringLiteral("loanBlock")).size(), 1);
        view.markReturned(*loan);
        // The return date and the banner's loan are set before markReturned comes back; only the
        // Undo button has to be waited for.
        QVERIFY(loan->returnDate());
        QCOMPARE(view.undoBanner().item(), loan);
        QTRY_VERIFY(view.findChild<QPushButton *>(QStringLiteral("undoButton")));
        view.findChild<QPushButton *>(QStringLiteral("undoButton"))->click();
        // Undo restores the loan to open by clearing its return date, and takes the banner down in
        // the same click.
        QVERIFY(!loan->returnDate());
        QCOMPARE(view.undoBanner().item(), nullptr);
    }

    void coverFileRules()
    {
        QTemporaryDir folder;
        const QString tooLarge = folder.filePath(QStringLiteral("big.png"));
        {
            QFile file(tooLarge);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // One byte over the limit: 12 × 1024 × 1024 + 1 = 12,582,913. The file is stretched
            // without writing any picture data, yet the error must be about its size. The inner
            // block closes it before the view reads it.
            file.resize(12 * 1024 * 1024 + 1);
        }
        const QString image = folder.filePath(QStringLiteral("cover.png"));
        QImage(20, 30, QImage::Format_RGB32).save(image);

        BookDetailView view(m_fixture->environment(), *m_book);
        view.useCoverFile(tooLarge);
        QCOMPARE(view.customCoverError(), QStringLiteral("Choose an image smaller than 12 MB."));
        QVERIFY(!m_book->hasCoverImageData());

        view.useCoverFile(image);
        // A cover that is accepted also clears the error left by the refused one.
        QCOMPARE(view.customCoverError(), std::nullopt);
        QFile file(image);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The stored cover is the file's own bytes, not a re-encoded picture.
        QCOMPARE(m_book->coverImageData(), file.readAll());
        QVERIFY(view.findChild<QPushButton *>(QStringLiteral("removeCoverButton"))->isVisibleTo(&view));
        view.removeCover();
        QVERIFY(!m_book->hasCoverImageData());
    }

    void deleteLeavesSnapshotAndPops()
    {
        Loan *loan = lend();
        // Gives the deletion a reminder to cancel. The wait below makes sure that it is really
        // pending; otherwise the empty list at the end would prove nothing.
        m_fixture->reminders().scheduleReminder(loan->id(), m_book->title(), QStringLiteral("Ann"),
                                                loan->checkoutDate(), QDateTime::currentDateTime().addDays(3));
        QTRY_COMPARE(m_fixture->notifications().pendingNotificationRequests().size(), 1);
        NavigationStack stack;
        auto *root = new QWidget;
        stack.setRoot(root);
        auto *view = new BookDetailView(m_fixture->environment(), *m_book);
        stack.push(view);
        // The click returns with the confirmation open instead of blocking, so the test can go on
        // to read its text and press its button.
        view->findChild<QPushButton *>(QStringLiteral("deleteBookButton"))->click();
        QVERIFY(view->confirmation());
        QCOMPARE(view->confirmation()->text(), QStringLiteral("Delete \"Emma\"?"));
        view->confirmation()->findChild<QPushButton *>(QStringLiteral("deleteButton"))->click();
        QVERIFY(m_book->isDeleted());
        // The deleted book leaves one DeletedBook record behind, and its reminder is withdrawn.
        QCOMPARE(m_fixture->context().count<DeletedBook>(), 1);
        QVERIFY(m_fixture->notifications().pendingNotificationRequests().isEmpty());
        QCOMPARE(stack.top(), root);
    }

    // In the details sheet, Return in a field presses none of the screen's buttons.
    void returnInASheetFieldPressesNothing_data()
    {
        QTest::addColumn<QString>("field");
        for (const char *name : {"titleField", "authorField", "genreField", "locationField", "tagsField", "notesField"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void returnInASheetFieldPressesNothing()
    {
        QFETCH(QString, field);
        // The open loan gives the screen something that a stray Return could mark as returned.
        Loan *loan = lend();
        QWidget window;
        window.show();
        // A QPointer turns null if the sheet is destroyed, so the check after the key press can
        // tell a deleted sheet from a hidden one.
        QPointer<BookDetailsSheet> sheet =
            new BookDetailsSheet(new BookDetailView(m_fixture->environment(), *m_book), &window);
        sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        // Anything that opened over the sheet is noted and sent away.
        QStringList opened;
        QTimer watch;
        // A timer also fires inside the nested event loop of a blocking dialog, so such a dialog
        // is closed and the test fails with its class name instead of hanging. The sheet itself is
        // left out because it may be the active modal widget.
        connect(&watch, &QTimer::timeout, this, [&] {
            if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != sheet) {
                opened << modal->metaObject()->className();
                modal->close();
            }
        });
        watch.start(50);
        auto *edit = sheet->findChild<QLineEdit *>(field);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        // Three times the timer's interval, so a dialog that opens late is still noticed.
        QTest::qWait(150);
        QVERIFY(!loan->returnDate());
        QVERIFY(!m_book->isDeleted());
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(opened, QStringList());
        delete sheet;
    }

private:
    // Each call adds another borrower named Ann and an open-ended loan that began yesterday, so
    // two calls put two copies out.
    Loan *lend()
    {
        auto *borrower = m_fixture->context().insert(std::make_unique<Borrower>(QStringLiteral("Ann")));
        return m_fixture->context().insert(
            std::make_unique<Loan>(m_book, borrower, QDateTime::currentDateTime().addDays(-1), std::nullopt));
    }

    std::unique_ptr<ViewFixture> m_fixture;
    Book *m_book = nullptr;
};

QTEST_MAIN(TestBookDetailView)
#include "tst_bookdetailview.moc"
