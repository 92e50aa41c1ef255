/*
 * Checks how the list of borrowers is cleaned up on one computer and how it is exchanged with the
 * backend's borrowers table. The clean-up cases call the service on a MemoryLibrary or a single
 * Borrower; the others sign in CloudTestMac objects through mac(), run the exchange through sync()
 * and compare the local people with what rows() and count() read from the table by SQL. The
 * Postgres server is shared by the whole class, while init() and cleanup() open and drop the
 * gateway around each case. Two macs signed in with the same e-mail act as one account on two
 * computers.
 */
#include "models/book.h"
#include "models/borrower.h"
#include "models/friendlibrary.h"
#include "models/loan.h"
#include "platform/backend/backendclient.h"
#include "platform/notifications/inmemorynotificationcenter.h"
#include "services/cloud/cloudsession.h"
#include "services/cloud/friendcontactssyncservice.h"
#include "store/modelcontext.h"
#include "support/backend/backendgateway.h"
#include "support/backend/cloudtestmac.h"
#include "support/backend/testpostgres.h"
#include "support/memorylibrary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QtTest>

using namespace tomekeeper;

namespace {

QString lower(const QUuid &id)
{
    // toString() would by default wrap the id in braces; seedPerson() binds the bare form as the
    // user_id parameter.
    return id.toString(QUuid::WithoutBraces).toLower();
}

} // namespace

// The people list: its clean-up on this computer, and its exchange with the backend's table.
class TestFriendContactsSyncService : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Test mode moves the QStandardPaths locations away from the user's own folders, so it is
        // switched on before anything can look one up.
        QStandardPaths::setTestModeEnabled(true);
        TK_START_TEST_POSTGRES(m_postgres);
    }
    void cleanupTestCase() { m_postgres.stop(); }

    void init()
    {
        // QtTest calls init() before each case and each data row. The SQL checks below compare
        // whole tables, so they count on finding no rows from an earlier case here.
        TK_OPEN_TEST_GATEWAY(m_gateway, m_postgres);
    }
    void cleanup()
    {
        // The macs were built on *m_gateway and so must go before it; in the other order they
        // would outlive the gateway they talk to.
        m_macs.clear();
        m_gateway.reset();
    }

    // Clean-up, on an in-memory library.

    void librariesArePromotedToPeople()
    {
        MemoryLibrary library(QDateTime(QDate(2026, 5, 1), QTime(10, 0), QTimeZone::utc()));
        ModelContext &context = library.context();
        Borrower *bo = library.borrower(QStringLiteral("Bo"), QStringLiteral("555 1234"));
        Borrower *cy = library.borrower(QStringLiteral("Cy"), QStringLiteral("cy@x.org"));
        Borrower *dee = library.borrower(QStringLiteral(" Dee"));
        auto addLibrary = [&](const QString &name, const std::optional<QString> &email) {
            context.insert(std::make_unique<FriendLibrary>(QUuid::createUuid(), name, email));
        };
        // A library whose name is blank makes no person, even though it has a usable e-mail; the
        // count of four below would be five otherwise.
        addLibrary(QStringLiteral("   "), QStringLiteral("blank@x.org"));
        addLibrary(QStringLiteral("bo"), QStringLiteral(" Bo@X.org "));
        // No borrower is called Cyrus, but the e-mail equals Cy's once case is ignored, so this
        // library counts as Cy and adds nobody.
        addLibrary(QStringLiteral("Cyrus"), QStringLiteral("CY@x.org"));
        addLibrary(QStringLiteral("cy"), QStringLiteral("other@x.org"));
        // A text without "@" is not an e-mail, so the new person does not receive it as a contact.
        addLibrary(QStringLiteral("Dee"), QStringLiteral("no address"));
        addLibrary(QStringLiteral("Dee"), std::nullopt);
        QVERIFY(FriendContactsSyncService::promoteImportedLibrariesToFriends(context));
        // A name match without an e-mail takes the library's; a held e-mail and every name stay.
        QCOMPARE(bo->contactInfo(), std::optional<QString>("bo@x.org"));
        QCOMPARE(bo->name(), QStringLiteral("Bo"));
        QCOMPARE(cy->contactInfo(), std::optional<QString>("cy@x.org"));
        QCOMPARE(cy->name(), QStringLiteral("Cy"));
        // " Dee" does not match "Dee" by name; the two "Dee" libraries make one person without a contact.
        QCOMPARE(dee->contactInfo(), std::nullopt);
        const std::vector<Borrower *> people = context.fetch<Borrower>();
        // Three borrowers from the start plus one new person for "Dee"; the blank library added
        // none and the other three found Bo or Cy.
        QCOMPARE(people.size(), size_t(4));
        // The new person is expected last in the fetched list. The name without a leading blank
        // tells it apart from the borrower " Dee".
        QCOMPARE(people.back()->name(), QStringLiteral("Dee"));
        QCOMPARE(people.back()->contactInfo(), std::nullopt);
    }

    void sharedEmailsAreFolded_data()
    {
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<int>("firstLoans");
        QTest::addColumn<QString>("secondName");
        QTest::addColumn<int>("secondLoans");
        // The index, 0 or 1, of the person who must survive the folding; the other must end up
        // marked as removed.
        QTest::addColumn<int>("keeper");
        QTest::newRow("custom name beats loans") << "bo" << 3 << "Bo Lind" << 0 << 1;
        // Neither name is the bare start of the address, so the loans decide: 2 against 1 keeps
        // the second person.
        QTest::newRow("more loans") << "Bob" << 1 << "Bo Lind" << 2 << 1;
        QTest::newRow("full tie keeps the first") << "Bob" << 1 << "Bo Lind" << 1 << 0;
        // With an e-mail this name is not a placeholder, as placeholders() also checks, so it
        // beats "bo" in spite of two loans to none.
        QTest::newRow("placeholder name with an e-mail counts as custom") << "bo" << 2 << "A Quillory friend" << 0 << 1;
    }
    void sharedEmailsAreFolded()
    {
        QFETCH(QString, firstName);
        QFETCH(int, firstLoans);
        QFETCH(QString, secondName);
        QFETCH(int, secondLoans);
        QFETCH(int, keeper);
        MemoryLibrary library(QDateTime(QDate(2026, 5, 1), QTime(10, 0), QTimeZone::utc()));
        // The two addresses differ in case, a leading blank and a line break, so they fall into
        // one group only if they are compared trimmed and without regard to case.
        Borrower *people[] = {library.borrower(firstName, QStringLiteral("bo@x.org")),
                              library.borrower(secondName, QStringLiteral(" BO@x.org\n"))};
        Book *book = library.book(QStringLiteral("Dune"), {}, 10);
        for (int n = 0; n < firstLoans; ++n)
            library.lend(book, people[0], book->dateAdded());
        for (int n = 0; n < secondLoans; ++n)
            library.lend(book, people[1], book->dateAdded());
        // The result is negated here, where two people are folded, and also in the next case,
        // where nothing is; it does not tell whether anyone was folded.
        QVERIFY(!FriendContactsSyncService::consolidateDuplicateEmails(library.context()));
        QVERIFY(!people[keeper]->isRemoved());
        // The loser is marked as removed and not deleted, which is why its pointer can still be
        // read here.
        QVERIFY(people[1 - keeper]->isRemoved());
        // The keeper takes over the other's loans: in the row "more loans" the second person ends
        // with 1 + 2 = 3.
        QCOMPARE(int(people[keeper]->loans().size()), firstLoans + secondLoans);
        // Folding changed people and loans, so a context without pending changes shows that the
        // service saved them itself.
        QVERIFY(!library.context().hasChanges());
    }

    void differentContactTextsAndAllRemovedGroupsStay()
    {
        MemoryLibrary library(QDateTime(QDate(2026, 5, 1), QTime(10, 0), QTimeZone::utc()));
        Borrower *withPhone = library.borrower(QStringLiteral("Bo"), QStringLiteral("bo@x.org 555"));
        Borrower *plain = library.borrower(QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        Borrower *gone = library.borrower(QStringLiteral("Cy"), QStringLiteral("cy@x.org"));
        Borrower *goneToo = library.borrower(QStringLiteral("Cy"), QStringLiteral("cy@x.org"));
        // With both members of the group removed there is nobody to keep, and the clean-up must
        // not bring one of them back.
        gone->setIsRemoved(true);
        goneToo->setIsRemoved(true);
        QVERIFY(!FriendContactsSyncService::consolidateDuplicateEmails(library.context()));
        QVERIFY(!withPhone->isRemoved() && !plain->isRemoved());
        QVERIFY(gone->isRemoved() && goneToo->isRemoved());
    }

    void placeholders_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("contact");
        QTest::addColumn<bool>("placeholder");
        // The name is recognised whatever its case and the blanks around it.
        QTest::newRow("no contact") << " a quillory FRIEND "
                                    << "" << true;
        // A phone number does not make the person real; an e-mail, as in the next row, does.
        QTest::newRow("a phone number") << "A Quillory friend"
                                        << "555 1234" << true;
        QTest::newRow("an e-mail") << "A Quillory friend"
                                   << "ann@x.org" << false;
        QTest::newRow("another name") << "Ann"
                                      << "" << false;
    }
    void placeholders()
    {
        QFETCH(QString, name);
        QFETCH(QString, contact);
        QFETCH(bool, placeholder);
        // The data rows write a missing contact as an empty text, which is turned into nullopt
        // here so that the person truly has none.
        const Borrower person(name, contact.isEmpty() ? std::nullopt : std::optional<QString>(contact));
        QCOMPARE(FriendContactsSyncService::isHistoricalPlaceholder(person), placeholder);
    }

    // Against the gateway.

    void everyPersonIsWrittenToAnEmptyTable()
    {
        CloudTestMac &a = mac(QStringLiteral("ann@x.org"));
        addPerson(a, QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        // Removed before the first sync, Cy is still written, with the flag set, instead of being
        // left out.
        addPerson(a, QStringLiteral("Cy"))->setIsRemoved(true);
        addPerson(a, QStringLiteral("A Quillory friend"), QStringLiteral("555"));
        QVERIFY(a.context().save());
        QVERIFY(sync(a));
        // The placeholder arrives with is_removed true although nothing above removed it. Fields
        // are joined by ':' because rows() gives one text per row, and the sort by name makes the
        // list comparable.
        QCOMPARE(rows(QStringLiteral("select name || ':' || coalesce(contact_info, '-') || ':' || is_removed from "
                                     "borrowers order by name")),
                 QStringList({"A Quillory friend:555:true", "Bo:bo@x.org:false", "Cy:-:true"}));
        // The three people travel together in one POST; theFifthUpsertFailingSavesNothing() passes
        // options that split them up.
        QCOMPARE(requestsTo("POST", QStringLiteral("/rest/v1/borrowers")), 1);
        // The recorded target is still percent-encoded, so the commas between the columns appear
        // as %2C.
        QVERIFY(lastTarget(QStringLiteral("/rest/v1/borrowers?on_conflict"))
                    .contains(QStringLiteral("columns=id%2Cuser_id%2Cname%2Ccontact_info%2Cdate_added%2Cis_removed")));
    }

    void rowsBecomePeopleOnlyWithANewEmail()
    {
        CloudTestMac &a = mac(QStringLiteral("ann@x.org"));
        addPerson(a, QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        QVERIFY(a.context().save());
        const QUuid user = *a.session().userID();
        // Of these six rows only "Dee" and "Dee too" are new people. The first two have no e-mail,
        // "Bo again" has Bo's address once it is trimmed and lower-cased, and "Removed" carries
        // the flag.
        seedPerson(user, QStringLiteral("Phone only"), QStringLiteral("555 1234"));
        seedPerson(user, QStringLiteral("No contact"), std::nullopt);
        seedPerson(user, QStringLiteral("Bo again"), QStringLiteral("  BO@x.org "));
        seedPerson(user, QStringLiteral("Removed"), QStringLiteral("gone@x.org"), true);
        seedPerson(user, QStringLiteral("Dee"), QStringLiteral(" Dee@X.org "));
        seedPerson(user, QStringLiteral("Dee too"), QStringLiteral("dee@x.org"));
        QVERIFY(sync(a));
        // Two new rows sharing one e-mail make two people; the next run folds them into one.
        QCOMPARE(names(a), QStringList({"Bo", "Dee", "Dee too"}));
        const Borrower *dee = personNamed(a, QStringLiteral("Dee"));
        // The contact is taken over as the row holds it, blanks and capitals included; normalising
        // serves the comparison, not the stored text.
        QCOMPARE(dee->contactInfo(), std::optional<QString>(" Dee@X.org "));
        // Bo's e-mail belongs to another active row, so Bo is held back.
        QCOMPARE(count(QStringLiteral("select count(*) from borrowers where name = 'Bo'")), 0);
        QVERIFY(sync(a));
        // Bo and one Dee are left. names() would not show this, because the folded person stays in
        // the context, marked as removed.
        QCOMPARE(activeNames(a).size(), 2);
    }

    void removalsTravelAsTheFlag()
    {
        CloudTestMac &a = mac(QStringLiteral("ann@x.org"));
        CloudTestMac &b = mac(QStringLiteral("ann@x.org"));
        addPerson(a, QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        QVERIFY(a.context().save());
        QVERIFY(sync(a));
        // This computer starts without people, so its first run fetches Bo from the row that the
        // first computer has just written.
        QVERIFY(sync(b));
        Borrower *onB = personNamed(b, QStringLiteral("Bo"));
        QVERIFY(onB && !onB->isRemoved());
        onB->setIsRemoved(true);
        QVERIFY(b.context().save());
        // The order matters: this run writes the flag to the table, and the first computer's run
        // after it picks the flag up from there.
        QVERIFY(sync(b));
        QVERIFY(sync(a));
        QVERIFY(personNamed(a, QStringLiteral("Bo"))->isRemoved());
        // The row is still there with its flag set; deleting it would leave the other computer
        // nothing to learn the removal from.
        QCOMPARE(count(QStringLiteral("select count(*) from borrowers where is_removed")), 1);
    }

    void theFifthUpsertFailingSavesNothing()
    {
        CloudTestMac &a = mac(QStringLiteral("ann@x.org"));
        for (int n = 0; n < 8; ++n)
            addPerson(a, QStringLiteral("P%1").arg(n));
        QVERIFY(a.context().save());
        // This row gives the run a person to bring in, so there is a local change that the failure
        // must keep from being saved.
        seedPerson(*a.session().userID(), QStringLiteral("New"), QStringLiteral("new@x.org"));
        // The first four POSTs go through and the fifth is answered with a 500.
        m_gateway->failNth(5, "POST", QStringLiteral("/rest/v1/borrowers"), 500,
                           R"({"code":"XX000","message":"Down"})");
        std::optional<SyncOutcome> outcome;
        // Called directly instead of through sync() to pass options. The 1 puts each person into a
        // request of their own, so the fifth POST carries the fifth person.
        FriendContactsSyncService::sync(
            *a.session().client(), *a.session().userID(), a.context(), [] { return true; },
            [&](const SyncOutcome &result) { outcome = result; }, SyncOptions{1, true});
        QTRY_VERIFY(outcome);
        QCOMPARE(outcome->kind, SyncOutcome::Kind::failed);
        // Four people written before the failure plus the seeded row make five.
        QCOMPARE(count(QStringLiteral("select count(*) from borrowers")), 5);
        // The context was saved before the run, so what is pending now was changed by the run and
        // left unsaved.
        QVERIFY(a.context().hasChanges());
    }

    void anAcceptedInvitationBringsThePersonOnTheNextSync()
    {
        CloudTestMac &ann = mac(QStringLiteral("ann@x.org"));
        CloudTestMac &bo = mac(QStringLiteral("bo@x.org"));
        addPerson(ann, QStringLiteral("Bo"), QStringLiteral(" Bo@X.org"));
        QVERIFY(ann.context().save());
        QVERIFY(ann.syncPersonalLibrary());
        // A second run over the same person must not produce a second invitation; the count below
        // stays at 1.
        QVERIFY(ann.syncPersonalLibrary());
        QCOMPARE(count(QStringLiteral("select count(*) from friend_invitations where status = 'pending'")), 1);
        bool refreshed = false;
        bo.session().refreshFriendInvitations([&] { refreshed = true; });
        QTRY_VERIFY(refreshed);
        QCOMPARE(bo.session().friendInvitationCount(), 1);
        QCOMPARE(bo.session().friendInvitations().first().senderEmail, QStringLiteral("ann@x.org"));
        QTRY_COMPARE(bo.notifications().shownNotifications().size(), 1);
        QCOMPARE(bo.notifications().shownNotifications().first().content.title,
                 QStringLiteral("New friend invitation"));
        // Two levels: the outer optional tells that the callback has run, the inner one holds the
        // failure, if there was one.
        std::optional<std::optional<CloudFailure>> answered;
        bo.session().respondToFriendInvitation(bo.session().friendInvitations().first(), true,
                                               [&](const std::optional<CloudFailure> &failure) { answered = failure; });
        QTRY_VERIFY(answered.has_value());
        QVERIFY(!*answered);
        QCOMPARE(bo.session().friendInvitationCount(), 0);
        // Ann sees none: the invitation was never addressed to her.
        refreshed = false;
        ann.session().refreshFriendInvitations([&] { refreshed = true; });
        QTRY_VERIFY(refreshed);
        QCOMPARE(ann.session().friendInvitationCount(), 0);
        QVERIFY(bo.syncPersonalLibrary());
        // No profile name was saved for Ann here, so the person is called "ann", like the part of
        // her address before the "@".
        QCOMPARE(names(bo), QStringList{"ann"});
        QCOMPARE(personNamed(bo, QStringLiteral("ann"))->contactInfo(), std::optional<QString>("ann@x.org"));

        // Removing the friend ends the connection; a failure to say so is recorded, and no run was counted.
        m_gateway->failNext("POST", QStringLiteral("/rest/v1/rpc/disconnect_cloud_friend"), 500,
                            R"({"code":"XX000","message":"Down"})");
        bool disconnected = false;
        ann.session().disconnectFriend(QStringLiteral(" Bo@X.org"), [&] { disconnected = true; });
        QTRY_VERIFY(disconnected);
        QCOMPARE(ann.session().lastSyncError(), std::optional<QString>("Down"));
        QCOMPARE(ann.session().activeSyncCount(), 0);
        // The flag is still true from the failed attempt; without lowering it the wait below would
        // pass before the second answer.
        disconnected = false;
        ann.session().disconnectFriend(QStringLiteral(" Bo@X.org"), [&] { disconnected = true; });
        QTRY_VERIFY(disconnected);
        // The invitation's row is kept and changes its status, so the connection's end can be read
        // from the table.
        QCOMPARE(count(QStringLiteral("select count(*) from friend_invitations where status = 'disconnected'")), 1);
        // Without an e-mail nothing is sent.
        const qsizetype before = m_gateway->requests().size();
        ann.session().disconnectFriend(QStringLiteral("555 1234"));
        ann.session().disconnectFriend(std::nullopt);
        QCOMPARE(m_gateway->requests().size(), before);
    }

private:
    // Adds a computer that is already signed in. The vector holds pointers, so the returned
    // reference stays good when a later call makes the vector grow. QVERIFY returns without a
    // value and cannot be used in a function with a result, hence qFatal().
    CloudTestMac &mac(const QString &email)
    {
        m_macs.push_back(std::make_unique<CloudTestMac>(*m_gateway));
        CloudTestMac &made = *m_macs.back();
        if (!made.isValid() || !made.signIn(email))
            qFatal("could not sign in %s", qPrintable(email));
        return made;
    }

    // Turns the callback into a result by running the event loop until the outcome arrives, for at
    // most 30 seconds. The mac must be signed in, since its user id is dereferenced. Any end other
    // than Kind::done gives false, with the error printed first.
    bool sync(CloudTestMac &mac)
    {
        std::optional<SyncOutcome> outcome;
        FriendContactsSyncService::sync(
            *mac.session().client(), *mac.session().userID(), mac.context(), [] { return true; },
            [&](const SyncOutcome &result) { outcome = result; });
        if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 30000))
            return false;
        if (outcome->kind != SyncOutcome::Kind::done)
            qWarning() << outcome->error;
        return outcome->kind == SyncOutcome::Kind::done;
    }

    static Borrower *addPerson(CloudTestMac &mac, const QString &name, const std::optional<QString> &contact = {})
    {
        // Nothing is saved here, so the caller adds the people it needs and then saves once. The
        // context owns the person; the returned pointer is for reading and changing it.
        return mac.context().insert(std::make_unique<Borrower>(name, contact));
    }

    // Exact match on the name, first hit, nullptr if there is none. Removed people are found too,
    // which removalsTravelAsTheFlag() needs.
    static Borrower *personNamed(CloudTestMac &mac, const QString &name)
    {
        for (Borrower *person : mac.context().fetch<Borrower>()) {
            if (person->name() == name)
                return person;
        }
        return nullptr;
    }

    static QStringList names(CloudTestMac &mac)
    {
        QStringList list;
        for (const Borrower *person : mac.context().fetch<Borrower>())
            list.append(person->name());
        // Sorted, so that comparisons do not depend on the order in which people are fetched.
        // Removed people are included.
        list.sort();
        return list;
    }

    static QStringList activeNames(CloudTestMac &mac)
    {
        QStringList list;
        for (const Borrower *person : mac.context().fetch<Borrower>()) {
            if (!person->isRemoved())
                list.append(person->name());
        }
        return list;
    }

    // Writes straight into the table, as if another computer of the account had synced. A missing
    // contact becomes SQL null rather than an empty text.
    void seedPerson(const QUuid &user, const QString &name, const std::optional<QString> &contact, bool removed = false)
    {
        const PgResult result = m_gateway->sql(
            QStringLiteral("insert into borrowers (id, user_id, name, contact_info, date_added, "
                           "is_removed) values (gen_random_uuid(), $1, $2, $3, now(), $4)"),
            {lower(user).toUtf8(), name.toUtf8(), contact ? std::optional<QByteArray>(contact->toUtf8()) : std::nullopt,
             removed ? QByteArray("true") : QByteArray("false")});
        if (!result.ok())
            qFatal("%s", qPrintable(result.message()));
    }

    int count(const QString &query) { return m_gateway->sql(query).text().toInt(); }

    QStringList rows(const QString &query)
    {
        // Gives one text per row, so a query that checks several columns has to join them itself.
        const PgResult result = m_gateway->sql(query);
        QStringList list;
        for (int row = 0; row < result.rows(); ++row)
            list.append(result.text(row));
        return list;
    }

    int requestsTo(const QByteArray &method, const QString &prefix) const
    {
        int n = 0;
        // The comparison adds 0 or 1. Matching by prefix also counts targets that go on with a
        // query string.
        for (const BackendGateway::RecordedRequest &request : m_gateway->requests())
            n += request.method == method && request.target.startsWith(prefix);
        return n;
    }

    QString lastTarget(const QString &prefix) const
    {
        // Searches from the newest request backwards. If nothing matches, the empty text makes the
        // caller's contains() check fail.
        for (qsizetype i = m_gateway->requests().size() - 1; i >= 0; --i) {
            if (m_gateway->requests().at(i).target.startsWith(prefix))
                return m_gateway->requests().at(i).target;
        }
        return {};
    }

    // Members are destroyed in reverse order, so macs go before the gateway and the gateway before
    // the server.
    TestPostgres m_postgres;
    std::unique_ptr<BackendGateway> m_gateway;
    std::vector<std::unique_ptr<CloudTestMac>> m_macs;
};

// The class with Q_OBJECT is defined in this .cpp, so the generated .moc has to be included after
// it.
QTEST_MAIN(TestFriendContactsSyncService)
#include "tst_friendcontactssyncservice.moc"
