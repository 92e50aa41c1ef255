/*
 * Checks the rules for listing and removing people, and the form that adds one, on a new in-memory
 * library for each test. The tests insert people with the add helper, call the rules or the form,
 * and then look at the models and at whether the context still has unsaved changes. Results of a
 * live query have to be read after deliverQueued. For the removal with an account, a fake backend
 * holds each request until the test answers it, which makes the order of the calls visible.
 */
#include "models/book.h"
#include "models/borrower.h"
#include "models/loan.h"
#include "store/livequery.h"
#include "support/fakecloudsession.h"
#include "support/memorylibrary.h"
#include "views/people/addborrowerform.h"
#include "views/people/borrowerlistrules.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace tomekeeper;

namespace {

const QDateTime now = QDateTime(QDate(2026, 5, 10), QTime(12, 0), QTimeZone::utc());

void deliverQueued()
{
    // The second pass picks up what handlers run by the first may have queued.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

// The people list and the add-person sheet.
class TestBorrowerListRules : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_library = std::make_unique<MemoryLibrary>(now);
    }
    void cleanup()
    {
        m_library.reset();
    }

    void listsPeopleNotRemovedByPlainName()
    {
        // The query fetches the people, and activeBorrowers then leaves out the removed ones and
        // yields the order of the list.
        LiveQuery<Borrower> people(context(), BorrowerListRules::allBorrowers());
        QVERIFY(BorrowerListRules::activeBorrowers(people.results()).empty());
        QCOMPARE(BorrowerListRules::title(0), QStringLiteral("Friends (0)"));

        Borrower *anna = add(QStringLiteral("anna"));
        Borrower *bob = add(QStringLiteral("Bob"));
        add(QStringLiteral("Ann"))->setIsRemoved(true);
        deliverQueued();
        // Names are compared by plain character codes, so capitals sort before small letters: "B"
        // is 66 and "a" is 97, which puts Bob before anna. Carl, added below, goes between them
        // for the same reason.
        QCOMPARE(BorrowerListRules::activeBorrowers(people.results()), (std::vector<Borrower *>{bob, anna}));

        // A person added by the sheet shows at once, in name order.
        AddBorrowerForm form;
        form.name = QStringLiteral("Carl");
        Borrower *carl = form.save(context());
        deliverQueued();
        QCOMPARE(BorrowerListRules::activeBorrowers(people.results()), (std::vector<Borrower *>{bob, carl, anna}));

        const BorrowerListRules::EmptyState empty = BorrowerListRules::emptyState();
        QCOMPARE(empty.title, QStringLiteral("No Friends Yet"));
        QCOMPARE(empty.description,
                 QStringLiteral("Add contacts to keep track of loans and borrowing history on this computer."));
    }

    void row_data()
    {
        QTest::addColumn<std::optional<QString>>("contact");
        QTest::addColumn<QStringList>("loans"); // book titles; "-" a loan without a book, "*" before a returned one
        QTest::addColumn<std::optional<QString>>("contactLine");
        QTest::addColumn<std::optional<QString>>("currentlyHas");
        QTest::newRow("no contact, nothing out")
            << std::optional<QString>() << QStringList() << std::optional<QString>() << std::optional<QString>();
        // An empty contact gives no contact line, whereas the single space in the last row counts
        // as a contact and is shown.
        QTest::newRow("empty contact, only returned loans") << std::optional<QString>("") << QStringList{"*Dune"}
                                                            << std::optional<QString>() << std::optional<QString>();
        // The returned loan in the middle is skipped without disturbing the order of the other
        // two.
        QTest::newRow("two books out, in loan order")
            << std::optional<QString>("sam@example.org") << QStringList{"Emma", "*Dune", "Persuasion"}
            << std::optional<QString>("sam@example.org") << std::optional<QString>("Currently has: Emma, Persuasion");
        QTest::newRow("a loan without a book adds no title")
            << std::optional<QString>(" ") << QStringList{"-", "Emma"} << std::optional<QString>(" ")
            << std::optional<QString>("Currently has: Emma");
    }
    void row()
    {
        QFETCH(std::optional<QString>, contact);
        QFETCH(QStringList, loans);
        QFETCH(std::optional<QString>, contactLine);
        QFETCH(std::optional<QString>, currentlyHas);
        Borrower *sam = add(QStringLiteral("Sam"), contact);
        for (const QString &entry : loans) {
            // For "*Dune" this gives a returned loan of "Dune"; "-" gives a loan whose book is
            // null.
            const bool returned = entry.startsWith('*');
            const QString title = returned ? entry.mid(1) : entry;
            Book *book = title == QLatin1String("-") ? nullptr : context().insert(std::make_unique<Book>(title));
            // Every loan has the same lend date, so the order of the titles has to come from the
            // order of the loans.
            Loan *loan = context().insert(std::make_unique<Loan>(book, sam, now.addDays(-3), std::nullopt));
            if (returned)
                loan->setReturnDate(now);
        }
        const BorrowerListRules::Row row = BorrowerListRules::row(*sam);
        QCOMPARE(row.name, QStringLiteral("Sam"));
        QCOMPARE(row.contact, contactLine);
        QCOMPARE(row.currentlyHas, currentlyHas);
    }

    void namesAndEmailsForTheSheets()
    {
        const std::vector<Borrower *> listed{add(QStringLiteral(" Ann "), QStringLiteral(" Ann@Example.org")),
                                             add(QStringLiteral("BOB")), add(QStringLiteral("Zoë"), QString())};
        // Addresses are lower-cased but not trimmed. A missing contact and an empty one both give
        // "", so three people make only two entries.
        QCOMPARE(BorrowerListRules::existingEmails(listed), (QSet<QString>{" ann@example.org", ""}));
        // Names keep their outer spaces too, so a caller comparing trimmed input would not find "
        // ann ".
        QCOMPARE(BorrowerListRules::existingNames(listed), (QSet<QString>{" ann ", "bob", "zoë"}));
    }

    void removalTexts()
    {
        Borrower *sam = add(QStringLiteral("Sam"));
        QCOMPARE(BorrowerListRules::deleteMenuTitle(*sam), QStringLiteral("Delete Sam"));
        QCOMPARE(BorrowerListRules::deleteConfirmationTitle(*sam), QStringLiteral("Delete Sam?"));
        QCOMPARE(BorrowerListRules::deleteConfirmationMessage(),
                 QStringLiteral("This hides them from Friends and lending choices. Their existing loans and "
                                "borrowing history will remain in Quillory."));
    }

    void removingRowsTakesThePeopleShownThere()
    {
        const std::vector<Borrower *> listed{add(QStringLiteral("A")), add(QStringLiteral("B")),
                                             add(QStringLiteral("C")), add(QStringLiteral("D"))};
        // The rows come unsorted and with a duplicate, yet each person is removed and returned
        // once, in list order. Row numbers refer to the list as passed in: if it shrank after B
        // was removed, row 2 would wrongly mean D.
        QCOMPARE(BorrowerListRules::removeAt({2, 1, 2}, listed, context()),
                 (std::vector<Borrower *>{listed[1], listed[2]}));
        QCOMPARE(BorrowerListRules::activeBorrowers(listed), (std::vector<Borrower *>{listed[0], listed[3]}));
        QVERIFY(!context().hasChanges()); // saved at once
    }

    void removalKeepsLoansAndIgnoresAFailedSave()
    {
        Borrower *sam = add(QStringLiteral("Sam"));
        Loan *loan = context().insert(std::make_unique<Loan>(nullptr, sam, now.addDays(-3), now.addDays(4)));
        // Saved before the failure is switched on, so the only change left unsaved is the removal.
        QVERIFY(context().save());
        context().setSaveFailureForTesting(QStringLiteral("The disk is full."));
        BorrowerListRules::remove(*sam, context());
        // The failed save does not roll the flag back, so the person stays hidden although nothing
        // has reached the store yet.
        QVERIFY(sam->isRemoved());
        QVERIFY(context().hasChanges()); // kept for the next automatic save
        QCOMPARE(sam->loans(), std::vector<Loan *>{loan});
        QVERIFY(loan->isOpen());
    }

    // The removal is saved first; then the backend is told (only for an e-mail) and the personal sync runs.
    void removalTellsTheBackendThenSyncs_data()
    {
        // The second column is the address the backend should be told about; an empty one means
        // that no such call is expected.
        QTest::addColumn<QString>("contact");
        QTest::addColumn<QString>("disconnected");
        // The address is trimmed and lower-cased before it is sent, though it is stored as typed.
        QTest::newRow("an e-mail with blanks and capitals") << " Bo@X.org " << "bo@x.org";
        QTest::newRow("a phone number") << "555-1234" << QString();
    }
    void removalTellsTheBackendThenSyncs()
    {
        QFETCH(QString, contact);
        QFETCH(QString, disconnected);
        FakeCloudSession cloud;
        QVERIFY(cloud.signIn(QUuid::fromString(QStringLiteral("aaaaaaaa-0000-0000-0000-000000000001")), context()));
        Borrower *bo = add(QStringLiteral("Bo"), contact);
        QVERIFY(context().save());
        FakeBackendClient &client = cloud.client();
        // Signing in may already have made calls, so the later total is counted from here.
        const qsizetype before = client.calls().size();
        BorrowerListRules::remove(*bo, context(), cloud.session());
        QVERIFY(bo->isRemoved());
        QVERIFY(!context().hasChanges());
        // One request is waiting in either case: the disconnect call for an e-mail, or the first
        // request of the sync for a phone number. The sync does not start beside the disconnect
        // call but waits for its reply.
        QCOMPARE(client.pendingCount(), 1);
        if (!disconnected.isEmpty()) {
            QVERIFY(client.pendingCall(0).target.startsWith(QStringLiteral("/rest/v1/rpc/disconnect_cloud_friend?")));
            QCOMPARE(QJsonDocument::fromJson(client.pendingCall(0).body).object(),
                     (QJsonObject{{"p_friend_email", disconnected}}));
            // Answers with 204, a success without content, which lets the sync send its first
            // request.
            client.answer(0, BackendClient::Reply{std::nullopt, 204, {}});
        }
        QCOMPARE(client.pendingCount(), 1);
        QVERIFY(client.pendingCall(0).target.startsWith(QStringLiteral("/rest/v1/books?")));
        // One new call for the phone number (books), two for the e-mail (disconnect, then books).
        QCOMPARE(client.calls().size(), before + (disconnected.isEmpty() ? 1 : 2));
        // The books request is still unanswered, so the sync has to count as running.
        QVERIFY(cloud.session().isPersonalLibrarySyncing());
    }

    void addPersonRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("canSave");
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<std::optional<QString>>("storedContact");
        // Only the name is trimmed; the contact keeps its blanks, unlike in the form that edits a
        // person.
        QTest::newRow("trimmed name, contact as typed")
            << "\t Sam \n"
            << " sam@example.org " << true << "Sam" << std::optional<QString>(" sam@example.org ");
        QTest::newRow("empty contact stores none") << "Sam"
                                                   << "" << true << "Sam" << std::optional<QString>();
        QTest::newRow("name of spaces only") << "   "
                                             << "sam@example.org" << false << "" << std::optional<QString>();
    }
    void addPersonRules()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(bool, canSave);
        QFETCH(QString, storedName);
        QFETCH(std::optional<QString>, storedContact);
        // Someone with the same name and contact as the first row is already there, to show that
        // duplicates are accepted.
        add(QStringLiteral("Sam"), QStringLiteral(" sam@example.org "));
        AddBorrowerForm form;
        form.name = name;
        form.email = email;
        QCOMPARE(form.canSave(), canSave);
        // Called even when canSave is false, since save must then return null and insert nothing.
        Borrower *person = form.save(context());
        QCOMPARE(person != nullptr, canSave);
        QCOMPARE(context().count<Borrower>(), canSave ? 2 : 1); // the same name or contact is no obstacle
        if (person) {
            QCOMPARE(person->name(), storedName);
            QCOMPARE(person->contactInfo(), storedContact);
            // The new person is stamped with the current time, which differs from the date 30 days
            // back that the add helper uses.
            QCOMPARE(person->dateAdded(), now);
            QVERIFY(!person->isRemoved());
            QVERIFY(!context().hasChanges());
        }
    }

    void aFailedAddTakesThePersonOutAndSaysWhy()
    {
        AddBorrowerForm form;
        form.name = QStringLiteral("Sam");
        context().setSaveFailureForTesting(QStringLiteral("The disk is full."));
        QCOMPARE(form.save(context()), nullptr);
        QCOMPARE(form.errorMessage(), std::optional<QString>(QStringLiteral("The disk is full.")));
        // The person was inserted before the save failed, so the form has to take it out again;
        // otherwise the next automatic save would store someone the user was told had not been
        // added.
        QCOMPARE(context().count<Borrower>(), 0);
        QVERIFY(!context().hasChanges());
        QCOMPARE(form.name, QStringLiteral("Sam"));

        // The same form is used again: it kept the typed name, so a second try works without new
        // input and leaves one person, not two.
        context().setSaveFailureForTesting(std::nullopt);
        QVERIFY(form.save(context()));
        QCOMPARE(context().count<Borrower>(), 1);
    }

private:
    Borrower *add(const QString &name, const std::optional<QString> &contact = {})
    {
        // Inserts without saving, so a test that later checks hasChanges must save first or rely
        // on the rule it calls to do so.
        return context().insert(std::make_unique<Borrower>(name, contact, now.addDays(-30)));
    }
    ModelContext &context() { return m_library->context(); }

    std::unique_ptr<MemoryLibrary> m_library;
};

// Only a QCoreApplication is created, which suffices because the rules and the form are plain
// objects without widgets.
QTEST_GUILESS_MAIN(TestBorrowerListRules)
#include "tst_borrowerlistrules.moc"
