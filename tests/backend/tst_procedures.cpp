/*
 * Checks the database's friend, invitation, loan and borrow-request rules by calling its
 * procedures as different accounts and reading back what they return. Each test starts from a new
 * database with three accounts, Ann, Bo and Cy, and one book of Ann's. Listing a person with
 * another account's address makes a pending invitation, and befriend() goes on to accept it as Bo.
 * Calls made as an account show what that account may see, while administrator queries show what
 * is stored. Small helpers build the calls, and one() and list() turn their results into JSON.
 */
#include "support/backend/backendsql.h"
#include "support/backend/testpostgres.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <thread>

using namespace tomekeeper;

// The remote procedures, the invitation triggers and their refusals, called as the REST layer calls them:
// as `authenticated` with the caller in the request's claims.
class TestProcedures : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TK_START_TEST_POSTGRES(m_postgres); }
    void cleanupTestCase() { m_postgres.stop(); }

    void init()
    {
        // Qt Test calls this before every test function and every data row, so changes made by one
        // row never reach the next. The connection can be opened only once the new database has a
        // name, and Dune can be inserted only once Ann has an id.
        m_database = m_postgres.freshDatabase();
        QVERIFY2(!m_database.isEmpty(), qPrintable(m_postgres.errorString()));
        m_sql = std::make_unique<BackendSql>(m_postgres.connect(m_database));
        m_ann = m_sql->addAccount(QStringLiteral("ann@x.org"));
        m_bo = m_sql->addAccount(QStringLiteral("bo@x.org"));
        m_cy = m_sql->addAccount(QStringLiteral("cy@x.org"));
        QVERIFY(m_sql
                    ->admin(QStringLiteral("insert into books (id, user_id, title, author, quantity, date_added) "
                                           "values ($1, $2, 'Dune', 'Herbert', 1, now())"),
                            {m_dune.toUtf8(), m_ann.toUtf8()})
                    .ok());
    }
    void cleanup() { m_sql.reset(); }

    void aPersonNamingAnAccountInvitesItOnce()
    {
        addPerson(m_ann, QStringLiteral("Bo"), QStringLiteral(" BO@x.org "));
        // The same name and contact give the same id, so the second call runs into the conflict
        // and updates the row instead of adding one. The update must not send a second invitation.
        addPerson(m_ann, QStringLiteral("Bo"), QStringLiteral(" BO@x.org "));
        const QJsonArray invitations = list(m_bo, QStringLiteral("select * from friend_invitations"));
        QCOMPARE(invitations.size(), 1);
        const QJsonObject invitation = invitations.first().toObject();
        QCOMPARE(invitation.value("sender_id").toString(), m_ann);
        QCOMPARE(invitation.value("sender_name").toString(), QStringLiteral("ann"));
        QCOMPARE(invitation.value("sender_email").toString(), QStringLiteral("ann@x.org"));
        QCOMPARE(invitation.value("recipient_name").toString(), QStringLiteral("Bo"));
        QCOMPARE(invitation.value("recipient_email").toString(), QStringLiteral("bo@x.org"));
        QCOMPARE(invitation.value("status").toString(), QStringLiteral("pending"));
    }

    void onlyAWholeEmailInvites_data()
    {
        QTest::addColumn<QString>("contact");
        QTest::addColumn<int>("invitations");
        QTest::newRow("exact") << "bo@x.org" << 1;
        QTest::newRow("blanks and capitals") << "\t Bo@X.Org \n" << 1;
        QTest::newRow("with a phone number") << "bo@x.org 555" << 0;
        QTest::newRow("no at sign") << "bo" << 0;
        QTest::newRow("own e-mail") << "ann@x.org" << 0;
        QTest::newRow("nobody's") << "dan@x.org" << 0;
    }
    void onlyAWholeEmailInvites()
    {
        QFETCH(QString, contact);
        QFETCH(int, invitations);
        addPerson(m_ann, QStringLiteral("Bo"), contact);
        QCOMPARE(count(QStringLiteral("friend_invitations")), invitations);
    }

    void aPlusAddressIsFoundWhole()
    {
        const QString plus = m_sql->addAccount(QStringLiteral("dan+books@x.org"));
        // The plus sign and what follows stay part of the address, while capitals and the leading
        // blank do not prevent the match.
        addPerson(m_ann, QStringLiteral("Dan"), QStringLiteral(" DAN+Books@x.org"));
        QCOMPARE(m_sql->admin(QStringLiteral("select recipient_id from friend_invitations")).text(), plus);
    }

    void aRemovedPersonOrAChangeBackMakesNoSecondInvitation()
    {
        addPerson(m_ann, QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        QVERIFY(m_sql->as(m_ann, QStringLiteral("update borrowers set is_removed = true")).ok());
        QVERIFY(m_sql->as(m_ann, QStringLiteral("update borrowers set is_removed = false")).ok());
        QCOMPARE(count(QStringLiteral("friend_invitations")), 1);
    }

    void aNewAccountAlreadyListedIsInvitedAtSignUp()
    {
        // Here the order is reversed: the person is listed while nobody has the address, and the
        // account comes later. Creating it must look for people who list the address, whatever its
        // capitals, and invite on behalf of their owner.
        addPerson(m_cy, QStringLiteral("Dan"), QStringLiteral("dan@x.org"));
        const QString dan = m_sql->addAccount(QStringLiteral("Dan@x.org"));
        const QJsonArray invitations = list(dan, QStringLiteral("select * from friend_invitations"));
        QCOMPARE(invitations.size(), 1);
        QCOMPARE(invitations.first().toObject().value("sender_id").toString(), m_cy);
        QCOMPARE(invitations.first().toObject().value("recipient_name").toString(), QStringLiteral("Dan"));
    }

    void acceptingMakesMutualFriends()
    {
        befriend();
        const QJsonArray people = list(m_bo, QStringLiteral("select * from borrowers"));
        QCOMPARE(people.size(), 1);
        QCOMPARE(people.first().toObject().value("name").toString(), QStringLiteral("ann"));
        QCOMPARE(people.first().toObject().value("contact_info").toString(), QStringLiteral("ann@x.org"));
        const QJsonArray friends = list(m_bo, QStringLiteral("select * from list_mutual_cloud_friends()"));
        QCOMPARE(friends.size(), 1);
        QCOMPARE(friends.first().toObject().value("friend_user_id").toString(), m_ann);
        QCOMPARE(friends.first().toObject().value("friend_name").toString(), QStringLiteral("ann"));
        QCOMPARE(list(m_ann, QStringLiteral("select * from list_mutual_cloud_friends()")).size(), 1);
        // Only friends may read a library, so Dune coming back proves the acceptance too. The
        // address is matched without regard to capitals or outer blanks, and the book is available
        // as no loan of it exists.
        const QJsonArray library =
            list(m_bo, QStringLiteral("select * from get_mutual_friend_library(p_friend_email => ' ANN@x.org ')"));
        QCOMPARE(library.size(), 1);
        QCOMPARE(library.first().toObject().value("title").toString(), QStringLiteral("Dune"));
        QCOMPARE(library.first().toObject().value("was_available").toBool(), true);
    }

    void anAcceptedPersonIsNotAddedTwice()
    {
        addPerson(m_bo, QStringLiteral("Annie"), QStringLiteral("ann@x.org"));
        // Bo's own person for Ann sent Bo's invitation to Ann; Ann accepts and gets a person for Bo.
        const QString invitation = m_sql->admin(QStringLiteral("select id from friend_invitations")).text();
        QVERIFY(respond(m_ann, invitation, QStringLiteral("true")).ok());
        // Bo already listed Ann, so accepting must leave that one row alone. Ann listed nobody and
        // gains a person for Bo, which makes one row on each side.
        QCOMPARE(list(m_bo, QStringLiteral("select * from borrowers")).size(), 1);
        QCOMPARE(list(m_ann, QStringLiteral("select * from borrowers")).size(), 1);
    }

    // Adding an address as a person must not tell the sender whether an account has it: the sender's
    // answers are the same for an account's address, nobody's and their own, whatever the name.
    void aSenderLearnsNothingOfAPendingInvitation_data()
    {
        QTest::addColumn<QString>("contact");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("invites");
        for (const char *name : {" ", "probe"}) {
            const QByteArray shown = QByteArray(name).trimmed().isEmpty() ? "blank name" : "named";
            QTest::newRow("an account's address, " + shown) << "dee@x.org" << name << true;
            QTest::newRow("nobody's address, " + shown) << "nobody@x.org" << name << false;
            QTest::newRow("own address, " + shown) << "cy@x.org" << name << false;
        }
    }
    void aSenderLearnsNothingOfAPendingInvitation()
    {
        QFETCH(QString, contact);
        QFETCH(QString, name);
        QFETCH(bool, invites);
        const QString dee = m_sql->addAccount(QStringLiteral("dee@x.org"));
        const QString before = senderView(m_cy);
        addPerson(m_cy, name, contact);
        // The view was taken before the person was added, so the first comparison shows that
        // nothing changed, and the second that there was nothing to see: an empty array, a bar and
        // a count of 0.
        QCOMPARE(senderView(m_cy), before);
        QCOMPARE(senderView(m_cy), QStringLiteral("[]|0"));
        // The receiving side is as it was: Dee sees Cy's invitation, with Cy's name.
        const QJsonArray received = list(dee, QStringLiteral("select * from friend_invitations"));
        QCOMPARE(received.size(), invites ? 1 : 0);
        if (invites)
            QCOMPARE(received.first().toObject().value("sender_email").toString(), QStringLiteral("cy@x.org"));
    }

    void fiveHundredGuessesInOneUpsertTellNothing()
    {
        const QString dee = m_sql->addAccount(QStringLiteral("dee@x.org"));
        // Cy's people upsert as the client sends it: one statement, one row per guessed address.
        const PgResult upsert =
            m_sql->as(m_cy,
                      QStringLiteral("insert into borrowers (id, user_id, name, contact_info, date_added) "
                                     "select gen_random_uuid(), $1, case when n % 2 = 0 then ' ' else 'probe' end, "
                                     "case when n = 250 then 'dee@x.org' when n = 251 then 'cy@x.org' "
                                     "else 'guess' || n || '@x.org' end, now() from generate_series(1, 500) n "
                                     "on conflict (id, user_id) do update set name = excluded.name"),
                      {m_cy.toUtf8()});
        // Row 250 holds Dee's address and has a blank name because 250 is even; row 251 holds Cy's
        // own address under the name probe. The other 498 addresses belong to nobody. One
        // invitation is due, yet the statement must report all 500 rows as written and show Cy
        // nothing.
        QVERIFY2(upsert.ok(), qPrintable(upsert.message()));
        QCOMPARE(upsert.affected(), 500);
        QCOMPARE(senderView(m_cy), QStringLiteral("[]|0"));
        const QJsonArray received = list(dee, QStringLiteral("select * from friend_invitations"));
        QCOMPARE(received.size(), 1);
        // The blank name falls back to Dee's own name, which only Dee sees while it is pending.
        QCOMPARE(received.first().toObject().value("recipient_name").toString(), QStringLiteral("dee"));
    }

    void theSenderSeesTheRecipientOnceAccepted()
    {
        // A blank name leaves nothing to call Bo by. The sender sees neither the invitation nor
        // the name bo until the acceptance, after which the row shows both the account's id and
        // that name.
        addPerson(m_ann, QStringLiteral(" "), QStringLiteral("bo@x.org"));
        QCOMPARE(senderView(m_ann), QStringLiteral("[]|0"));
        befriendAfterPerson();
        const QJsonArray sent = list(m_ann, QStringLiteral("select * from friend_invitations"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().toObject().value("recipient_id").toString(), m_bo);
        QCOMPARE(sent.first().toObject().value("recipient_name").toString(), QStringLiteral("bo"));
    }

    void aPersonChangedToAnAccountsAddressInvitesIt()
    {
        addPerson(m_ann, QStringLiteral("Bo"), QStringLiteral("nobody@x.org"));
        QVERIFY(m_sql->as(m_ann, QStringLiteral("update borrowers set contact_info = ' BO@x.org'")).ok());
        QCOMPARE(list(m_bo, QStringLiteral("select * from friend_invitations")).size(), 1);
        QVERIFY(m_sql->as(m_ann, QStringLiteral("update borrowers set name = 'Bobby'")).ok());
        QCOMPARE(count(QStringLiteral("friend_invitations")), 1);
    }

    // The same call twice at once, as a double click over two connections: the second waits for the
    // first one's row and returns it instead of failing on the unique index.
    void twoIdenticalCallsAtOnceGiveOneRow_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("table");
        QTest::newRow("create_borrow_request")
            << "select row_to_json(r) from create_borrow_request(p_lender_email => 'ann@x.org', "
               "p_book_title => 'Dune') r"
            << "borrow_requests";
        QTest::newRow("create_shared_loan")
            << "select row_to_json(r) from create_shared_loan(p_borrower_email => 'ann@x.org', "
               "p_owner_local_book_id => 'bbbbbbbb-0000-0000-0000-000000000001', p_owner_local_loan_id => "
               "'bbbbbbbb-0000-0000-0000-000000000002', p_title => 'Dune', p_checkout_date => now()) r"
            << "shared_loans";
    }
    void twoIdenticalCallsAtOnceGiveOneRow()
    {
        QFETCH(QString, call);
        QFETCH(QString, table);
        // Both calls name Ann's address, and Ann has to list Bo for them to be allowed; otherwise
        // they would be refused before reaching the insert that the test is about.
        addPerson(m_ann, QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        // Each call needs a connection of its own, since one connection runs one transaction at a
        // time. The test's usual connection stays free to watch the locks.
        PgConnection first = m_postgres.connect(m_database);
        PgConnection second = m_postgres.connect(m_database);
        QVERIFY(first.isOpen() && second.isOpen());
        const QByteArray claims = BackendSql::claims(m_bo);
        PgResult secondResult;
        std::thread racer;
        bool secondWaited = false;
        const PgResult firstResult =
            first.execAs(PgConnection::Role::authenticated, claims, call, {}, [&](const PgResult &) {
                // The first row is written but not committed; the second call starts and must wait for it.
                racer =
                    std::thread([&] { secondResult = second.execAs(PgConnection::Role::authenticated, claims, call); });
                // The wait happens inside the callback, while the first transaction is still open.
                // It ends once the server shows a session waiting on a lock, so the two calls
                // really overlap. Joining the thread here instead would never end, as the second
                // call needs the first to finish.
                secondWaited = waitUntilACallWaitsOnALock();
                return true;
            });
        // The thread writes secondResult, so it must have ended before anything reads it.
        racer.join();
        QVERIFY(secondWaited);
        QVERIFY2(firstResult.ok(), qPrintable(firstResult.message()));
        QVERIFY2(secondResult.ok(), qPrintable(secondResult.sqlState() + QLatin1Char(' ') + secondResult.message()));
        QCOMPARE(one(secondResult).value("id"), one(firstResult).value("id"));
        QCOMPARE(count(table), 1);
    }

    // Every page of a friend's library, read by key, gives each book once and in key order.
    void aFriendsLibraryReadsPageByPage()
    {
        befriend();
        QVERIFY(m_sql
                    ->admin(QStringLiteral(
                                "insert into books (id, user_id, title, quantity, on_wishlist, date_added) "
                                "select gen_random_uuid(), $1::uuid, 'Book ' || n, 1, n % 10 = 0, now() "
                                "from generate_series(1, 40) n union all select "
                                "'00000000-0000-0000-0000-000000000000'::uuid, $1::uuid, 'The lowest id', 1, false, "
                                "now()"),
                            {m_ann.toUtf8()})
                    .ok());
        // One call reads the library whole, as the measure for the pages. Of the 40 numbered books
        // those with n of 10, 20, 30 and 40 are on the wishlist, which leaves 36.
        const QJsonArray whole =
            list(m_bo, QStringLiteral("select * from get_mutual_friend_library(p_friend_email => 'ann@x.org')"));
        QCOMPARE(whole.size(), 38); // Dune, the lowest id and 36 owned books; the wishlist stays out
        QJsonArray paged;
        // The id of the last book read is the key for the next page, and the first page passes SQL
        // null instead. With 38 books the pages hold 10, 10, 10 and 8, and the short fourth page
        // ends the loop. The limit of ten rounds stops a reading that never gets a short page.
        QString after;
        for (int page = 0; page < 10; ++page) {
            const QJsonArray rows =
                list(m_bo, QStringLiteral("select * from get_mutual_friend_library(p_friend_email => 'ann@x.org', "
                                          "p_after_book_id => %1, p_limit => 10)")
                               .arg(after.isEmpty() ? QStringLiteral("null") : QLatin1Char('\'') + after + '\''));
            QVERIFY(rows.size() <= 10);
            for (const QJsonValue &row : rows) {
                // Ids are compared as text, which agrees with the database's uuid order because
                // both sides use lower-case hex of fixed length. A strictly greater id rules out
                // repeats within a page and across pages.
                QVERIFY(row.toObject().value("book_id").toString() > after);
                after = row.toObject().value("book_id").toString();
                paged.append(row);
            }
            if (rows.size() < 10)
                break;
        }
        QCOMPARE(paged.size(), whole.size());
        QCOMPARE(paged.first().toObject().value("friend_name").toString(), QStringLiteral("ann"));
        QCOMPARE(paged.first().toObject().value("friend_email").toString(), QStringLiteral("ann@x.org"));
        QCOMPARE(
            m_sql->as(m_cy, QStringLiteral("select * from get_mutual_friend_library('ann@x.org', null, 10)")).message(),
            QStringLiteral("NOT_A_MUTUAL_FRIEND"));
    }

    void textsHaveTheirCaps_data()
    {
        QTest::addColumn<QString>("tags");
        QTest::addColumn<bool>("stored");
        QTest::newRow("a few tags") << "{sf,classic}" << true;
        QTest::newRow("one tag of 1 MB") << "{" + QString(1000000, QLatin1Char('t')) + "}" << false;
        QTest::newRow("16 tags of 1 MB")
            << "{" + QStringList(16, QString(1000000, QLatin1Char('t'))).join(QLatin1Char(',')) + "}" << false;
        // Empty tags add no characters, so a cap on the length of the text alone would let these
        // 2,000 through.
        QTest::newRow("2,000 empty tags")
            << "{" + QStringList(2000, QStringLiteral("\"\"")).join(QLatin1Char(',')) + "}" << false;
    }
    void textsHaveTheirCaps()
    {
        QFETCH(QString, tags);
        QFETCH(bool, stored);
        const PgResult result =
            m_sql->as(m_ann,
                      QStringLiteral("insert into books (id, user_id, title, quantity, tags, "
                                     "date_added) values (gen_random_uuid(), $1, 'T', 1, $2, now())"),
                      {m_ann.toUtf8(), tags.toUtf8()});
        // 23514 is PostgreSQL's code for a broken check constraint. Requiring it shows that the
        // row was turned down by a cap and not, for instance, because the array text could not be
        // parsed.
        if (stored)
            QVERIFY2(result.ok(), qPrintable(result.message()));
        else
            QCOMPARE(result.sqlState(), QStringLiteral("23514"));
    }

    void invitationRefusals()
    {
        addPerson(m_ann, QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        const QString invitation = m_sql->admin(QStringLiteral("select id from friend_invitations")).text();
        // Null is neither yes nor no and must be refused without using the invitation up, since Bo
        // declines the same one further down.
        expectRefusal(respond(m_bo, invitation, QStringLiteral("null")), QStringLiteral("INVITATION_ANSWER_REQUIRED"));
        // The sender and an account with no part in the invitation get the same code, and so does
        // Bo once it has been answered: the invitation exists in all three cases, but the caller
        // cannot answer it.
        expectRefusal(respond(m_ann, invitation, QStringLiteral("true")), QStringLiteral("INVITATION_NOT_FOUND"));
        expectRefusal(respond(m_cy, invitation, QStringLiteral("true")), QStringLiteral("INVITATION_NOT_FOUND"));
        QVERIFY(respond(m_bo, invitation, QStringLiteral("false")).ok());
        expectRefusal(respond(m_bo, invitation, QStringLiteral("true")), QStringLiteral("INVITATION_NOT_FOUND"));
        QCOMPARE(list(m_bo, QStringLiteral("select * from borrowers")).size(), 0);
    }

    void aStrangerFindsNobody()
    {
        // Ann does not list Cy, so the procedures must not act on her address, each refusing with
        // its own code. An answer that differed between a known and an unknown address would tell
        // Cy who has an account.
        const auto stranger = [&](const QString &sql) { return m_sql->as(m_cy, sql); };
        const PgResult library =
            stranger(QStringLiteral("select * from get_mutual_friend_library(p_friend_email => 'ann@x.org')"));
        QCOMPARE(library.sqlState(), QStringLiteral("42501"));
        QCOMPARE(library.message(), QStringLiteral("NOT_A_MUTUAL_FRIEND"));
        expectRefusal(stranger(QStringLiteral("select * from report_borrowed_book(p_owner_email => 'ann@x.org', "
                                              "p_title => 'Dune', p_checkout_date => now())")),
                      QStringLiteral("OWNER_NOT_FOUND"));
        expectRefusal(stranger(QStringLiteral("select * from create_borrow_request(p_lender_email => 'ann@x.org', "
                                              "p_book_title => 'Dune')")),
                      QStringLiteral("LENDER_NOT_FOUND"));
        expectRefusal(lend(m_cy, QStringLiteral("ann@x.org"), QUuid::createUuid()),
                      QStringLiteral("BORROWER_NOT_FOUND"));
        // An unknown address answers exactly as an account that does not know the caller.
        expectRefusal(lend(m_cy, QStringLiteral("nobody@x.org"), QUuid::createUuid()),
                      QStringLiteral("BORROWER_NOT_FOUND"));
        expectRefusal(stranger(QStringLiteral("select * from report_borrowed_book(p_owner_email => 'nobody@x.org', "
                                              "p_title => 'Dune', p_checkout_date => now())")),
                      QStringLiteral("OWNER_NOT_FOUND"));
        QCOMPARE(
            stranger(QStringLiteral("select * from get_mutual_friend_library(p_friend_email => 'cy@x.org')")).message(),
            QStringLiteral("NOT_A_MUTUAL_FRIEND"));
    }

    void reportingABorrowedBook()
    {
        // Listing Bo is enough here: reporting asks that the owner knows the borrower, not that
        // the two are mutual friends.
        addPerson(m_ann, QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        // The title finds Ann's book in spite of its case and blanks. The loan then takes the
        // book's own title, Dune, and its author, Herbert, which the call never sends.
        const QJsonObject loan = one(report(m_bo, QStringLiteral(" dune ")));
        QCOMPARE(loan.value("status").toString(), QStringLiteral("active"));
        QCOMPARE(loan.value("owner_id").toString(), m_ann);
        QCOMPARE(loan.value("borrower_id").toString(), m_bo);
        QCOMPARE(loan.value("owner_local_book_id").toString(), m_dune);
        QCOMPARE(loan.value("title").toString(), QStringLiteral("Dune"));
        QCOMPARE(loan.value("author").toString(), QStringLiteral("Herbert"));
        // Each party is called what the other lists it as, so Bo appears under the name Ann gave.
        // Bo lists nobody, so Ann appears under the name of her account.
        QCOMPARE(loan.value("owner_name").toString(), QStringLiteral("ann"));
        QCOMPARE(loan.value("borrower_name").toString(), QStringLiteral("Bo"));
        QVERIFY(loan.value("due_date").isNull());
        expectRefusal(report(m_bo, QStringLiteral("Emma")), QStringLiteral("OWNER_BOOK_NOT_FOUND"));
        expectRefusal(m_sql->as(m_bo, QStringLiteral("select * from report_borrowed_book(p_owner_email => ' BO@x.org', "
                                                     "p_title => 'Dune', p_checkout_date => now())")),
                      QStringLiteral("CANNOT_BORROW_FROM_SELF"));
        // The friend's library now shows the book lent out.
        befriendAfterPerson();
        QCOMPARE(list(m_bo, QStringLiteral("select * from get_mutual_friend_library('ann@x.org')"))
                     .first()
                     .toObject()
                     .value("was_available")
                     .toBool(),
                 false);
    }

    void aWishlistBookIsNotReported()
    {
        addPerson(m_ann, QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        QVERIFY(m_sql->admin(QStringLiteral("update books set on_wishlist = true")).ok());
        expectRefusal(report(m_bo, QStringLiteral("Dune")), QStringLiteral("OWNER_BOOK_NOT_FOUND"));
    }

    void lendingToAFriend()
    {
        // Lending to Bo is allowed because Bo lists Ann. The loan shows her as Annie, the name Bo
        // chose, while Bo appears under the account's name since Ann lists nobody.
        addPerson(m_bo, QStringLiteral("Annie"), QStringLiteral("ann@x.org"));
        const QUuid localLoan = QUuid::createUuid();
        const QJsonObject first = one(lend(m_ann, QStringLiteral(" Bo@X.org "), localLoan));
        QCOMPARE(first.value("owner_name").toString(), QStringLiteral("Annie"));
        QCOMPARE(first.value("borrower_name").toString(), QStringLiteral("bo"));
        QCOMPARE(first.value("status").toString(), QStringLiteral("active"));
        // Send to Friend pressed twice gives the same loan.
        QCOMPARE(one(lend(m_ann, QStringLiteral("bo@x.org"), localLoan)).value("id"), first.value("id"));
        QCOMPARE(count(QStringLiteral("shared_loans")), 1);
        // Cy must know Ann first, or the refusal would be BORROWER_NOT_FOUND and would not test
        // that an open local loan cannot be shared with a second friend.
        addPerson(m_cy, QStringLiteral("Ann"), QStringLiteral("ann@x.org"));
        expectRefusal(lend(m_ann, QStringLiteral("cy@x.org"), localLoan), QStringLiteral("LOAN_ALREADY_SHARED"));
        expectRefusal(lend(m_ann, QStringLiteral("ann@x.org"), QUuid::createUuid()),
                      QStringLiteral("CANNOT_LEND_TO_SELF"));
        const PgResult overlong = m_sql->as(
            m_ann,
            QStringLiteral("select * from create_shared_loan(p_borrower_email => 'bo@x.org', p_owner_local_book_id => "
                           "gen_random_uuid(), p_owner_local_loan_id => gen_random_uuid(), p_title => $1, "
                           "p_checkout_date => now())"),
            {QByteArray(2001, 'a')});
        QCOMPARE(overlong.sqlState(), QStringLiteral("23514"));

        // From here the loan goes from active to return_requested to returned. The owner asks for
        // the return, and only while the loan is active, so Bo's request and Ann's second one get
        // the same refusal.
        const QString id = first.value("id").toString();
        expectRefusal(loanCall(m_bo, QStringLiteral("request_shared_loan_return"), id),
                      QStringLiteral("LOAN_NOT_ACTIVE_OR_NOT_OWNED"));
        const QJsonObject asked = one(loanCall(m_ann, QStringLiteral("request_shared_loan_return"), id));
        QCOMPARE(asked.value("status").toString(), QStringLiteral("return_requested"));
        QVERIFY(!asked.value("return_requested_at").isNull());
        expectRefusal(loanCall(m_ann, QStringLiteral("request_shared_loan_return"), id),
                      QStringLiteral("LOAN_NOT_ACTIVE_OR_NOT_OWNED"));
        expectRefusal(loanCall(m_cy, QStringLiteral("mark_shared_loan_returned"), id),
                      QStringLiteral("LOAN_NOT_RETURNABLE"));
        // The borrower closes the loan. Cy, who has no part in it, was refused just before, and
        // Ann gets the same code afterwards because the loan is already returned.
        const QJsonObject returned = one(loanCall(m_bo, QStringLiteral("mark_shared_loan_returned"), id));
        QCOMPARE(returned.value("status").toString(), QStringLiteral("returned"));
        QVERIFY(!returned.value("returned_at").isNull());
        expectRefusal(loanCall(m_ann, QStringLiteral("mark_shared_loan_returned"), id),
                      QStringLiteral("LOAN_NOT_RETURNABLE"));
        // The local loan can be shared again once the earlier one is closed.
        QVERIFY(one(lend(m_ann, QStringLiteral("bo@x.org"), localLoan)).value("id") != first.value("id"));
    }

    void borrowRequests()
    {
        addPerson(m_ann, QStringLiteral("Bobby"), QStringLiteral("bo@x.org"));
        const QJsonObject first = one(askToBorrow(m_bo, QStringLiteral("Dune")));
        QCOMPARE(first.value("requester_name").toString(), QStringLiteral("Bobby"));
        QCOMPARE(first.value("requester_email").toString(), QStringLiteral("bo@x.org"));
        QCOMPARE(first.value("lender_id").toString(), m_ann);
        QCOMPARE(one(askToBorrow(m_bo, QStringLiteral(" DUNE "))).value("id"), first.value("id"));
        expectRefusal(askToBorrow(m_bo, QStringLiteral(" \t ")), QStringLiteral("BOOK_TITLE_REQUIRED"));
        expectRefusal(m_sql->as(m_bo, QStringLiteral("select * from create_borrow_request('bo@x.org', 'Dune')")),
                      QStringLiteral("CANNOT_BORROW_FROM_SELF"));
        // Bo may not accept on Ann's behalf by writing to the table: the update runs without an
        // error but changes no row.
        QCOMPARE(m_sql->as(m_bo, QStringLiteral("update borrow_requests set status = 'accepted'")).affected(), 0);

        const QString request = first.value("id").toString();
        expectRefusal(accept(m_bo, request), QStringLiteral("BORROW_REQUEST_NOT_FOUND"));
        expectRefusal(accept(m_ann, QUuid::createUuid().toString(QUuid::WithoutBraces)),
                      QStringLiteral("BORROW_REQUEST_NOT_FOUND"));
        // The request was made with a title alone, so the author on the loan, Herbert, has to come
        // from Ann's book.
        const QJsonObject loan = one(accept(m_ann, request));
        QCOMPARE(loan.value("borrow_request_id").toString(), request);
        QCOMPARE(loan.value("borrower_id").toString(), m_bo);
        QCOMPARE(loan.value("borrower_name").toString(), QStringLiteral("Bobby"));
        QCOMPARE(loan.value("title").toString(), QStringLiteral("Dune"));
        QCOMPARE(loan.value("author").toString(), QStringLiteral("Herbert"));
        QCOMPARE(m_sql->admin(QStringLiteral("select status from borrow_requests")).text(), QStringLiteral("accepted"));
        // A request can be turned into a loan once. The second attempt finds the request but in
        // the wrong state, so the code differs from that of an unknown request.
        expectRefusal(accept(m_ann, request), QStringLiteral("BORROW_REQUEST_NOT_ACTIONABLE"));
    }

    void aDeclinedRequestCannotBeAccepted()
    {
        addPerson(m_ann, QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        const QString request = one(askToBorrow(m_bo, QStringLiteral("Dune"))).value("id").toString();
        // Declining has no procedure and is a plain update by the lender. It sets only the status,
        // so the response time checked next must be filled in by the database.
        QCOMPARE(m_sql->as(m_ann, QStringLiteral("update borrow_requests set status = 'declined'")).affected(), 1);
        QVERIFY(!m_sql->admin(QStringLiteral("select responded_at from borrow_requests")).isNull(0, 0));
        expectRefusal(accept(m_ann, request), QStringLiteral("BORROW_REQUEST_NOT_ACTIONABLE"));
        QCOMPARE(count(QStringLiteral("shared_loans")), 0);
    }

    void disconnectingEndsTheFriendship()
    {
        befriend();
        // Bo alone ends it, and the friendship is gone for both: Ann's list is empty and Bo can no
        // longer read her library. The invitation is kept and marked as disconnected, not deleted.
        QVERIFY(m_sql->as(m_bo, QStringLiteral("select disconnect_cloud_friend(' Ann@x.org ')")).ok());
        QCOMPARE(list(m_ann, QStringLiteral("select * from list_mutual_cloud_friends()")).size(), 0);
        QCOMPARE(m_sql->admin(QStringLiteral("select status from friend_invitations")).text(),
                 QStringLiteral("disconnected"));
        QCOMPARE(m_sql->as(m_bo, QStringLiteral("select * from get_mutual_friend_library('ann@x.org')")).message(),
                 QStringLiteral("NOT_A_MUTUAL_FRIEND"));
        // Unknown addresses and the caller's own are quietly ignored.
        QVERIFY(m_sql->as(m_bo, QStringLiteral("select disconnect_cloud_friend('nobody@x.org')")).ok());
        QVERIFY(m_sql->as(m_bo, QStringLiteral("select disconnect_cloud_friend('bo@x.org')")).ok());
    }

    void proceduresNeedACaller_data()
    {
        QTest::addColumn<QString>("sql");
        // QString::arg replaces each %1 in the text, so one id fills all the id arguments. The
        // arguments only have to fit the signature, because the call must be refused whatever they
        // hold.
        const QString uuid = QStringLiteral("'00000000-0000-0000-0000-000000000000'");
        QTest::newRow("create_shared_loan")
            << QStringLiteral("select * from create_shared_loan('bo@x.org', %1, %1, 'Dune', now())").arg(uuid);
        QTest::newRow("request_shared_loan_return")
            << QStringLiteral("select * from request_shared_loan_return(%1)").arg(uuid);
        QTest::newRow("mark_shared_loan_returned")
            << QStringLiteral("select * from mark_shared_loan_returned(%1)").arg(uuid);
        QTest::newRow("report_borrowed_book")
            << QStringLiteral("select * from report_borrowed_book('ann@x.org', 'Dune', now())");
        QTest::newRow("accept_borrow_request")
            << QStringLiteral("select * from accept_borrow_request(%1, %1, %1, now())").arg(uuid);
        QTest::newRow("create_borrow_request")
            << QStringLiteral("select * from create_borrow_request('ann@x.org', 'Dune')");
        QTest::newRow("respond_friend_invitation")
            << QStringLiteral("select * from respond_friend_invitation(%1, true)").arg(uuid);
        QTest::newRow("list_mutual_cloud_friends") << QStringLiteral("select * from list_mutual_cloud_friends()");
        QTest::newRow("get_mutual_friend_library")
            << QStringLiteral("select * from get_mutual_friend_library('ann@x.org')");
        QTest::newRow("disconnect_cloud_friend") << QStringLiteral("select disconnect_cloud_friend('ann@x.org')");
    }
    void proceduresNeedACaller()
    {
        QFETCH(QString, sql);
        // A caller given as QString() has no account, and the server refuses because the role has
        // no right to execute the function.
        const PgResult anonymous = m_sql->as(QString(), sql);
        QCOMPARE(anonymous.sqlState(), QStringLiteral("42501"));
        QVERIFY2(anonymous.message().startsWith(QLatin1String("permission denied for function")),
                 qPrintable(anonymous.message()));
        // Here the grant lets the call in, but no caller is named, so the procedure itself must
        // refuse. Both refusals carry 42501, PostgreSQL's insufficient privilege, and the messages
        // tell which of the two guards answered.
        const PgResult claimless = m_sql->asClaimless(sql);
        QCOMPARE(claimless.sqlState(), QStringLiteral("42501"));
        QCOMPARE(claimless.message(), QStringLiteral("NOT_SIGNED_IN"));
    }

    void exactlyTheTenProceduresAreCallable()
    {
        // PostgreSQL lets everyone execute a new function unless the right is taken away, and
        // has_function_privilege counts such inherited rights. A helper or trigger function added
        // to public with the default rights would therefore show up here. The names are sorted, so
        // the expected text must list them alphabetically.
        const PgResult callable = m_sql->admin(QStringLiteral(
            "select string_agg(p.proname, ',' order by p.proname) from pg_proc p join pg_namespace n "
            "on n.oid = p.pronamespace where n.nspname = 'public' and has_function_privilege('authenticated', "
            "p.oid, 'execute')"));
        QCOMPARE(callable.text(), QStringLiteral("accept_borrow_request,create_borrow_request,create_shared_loan,"
                                                 "disconnect_cloud_friend,get_mutual_friend_library,"
                                                 "list_mutual_cloud_friends,mark_shared_loan_returned,"
                                                 "report_borrowed_book,request_shared_loan_return,"
                                                 "respond_friend_invitation"));
        QCOMPARE(m_sql
                     ->admin(QStringLiteral("select count(*) from pg_proc p join pg_namespace n on n.oid = "
                                            "p.pronamespace where n.nspname = 'public' and "
                                            "has_function_privilege('anon', p.oid, 'execute')"))
                     .text(),
                 QStringLiteral("0"));
    }

    void privateHelpersAreNotCallable_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("account_by_email") << "select quillory_private.account_by_email('ann@x.org')";
        QTest::newRow("knows") << "select quillory_private.knows(gen_random_uuid(), gen_random_uuid())";
        QTest::newRow("name_for") << "select quillory_private.name_for(gen_random_uuid(), gen_random_uuid())";
        QTest::newRow("invite") << "select quillory_private.invite(gen_random_uuid(), gen_random_uuid(), 'x')";
        QTest::newRow("invite_people") << "select quillory_private.invite_people(array[]::public.borrowers[])";
    }
    void privateHelpersAreNotCallable()
    {
        QFETCH(QString, sql);
        // Being signed in makes no difference: both callers get PostgreSQL's code for insufficient
        // privilege.
        QCOMPARE(m_sql->as(m_ann, sql).sqlState(), QStringLiteral("42501"));
        QCOMPARE(m_sql->as(QString(), sql).sqlState(), QStringLiteral("42501"));
    }

    void anEmailChangeReachesTheProfile()
    {
        QVERIFY(
            m_sql->admin(QStringLiteral("update auth.users set email = 'ann@y.org' where id = $1"), {m_ann.toUtf8()})
                .ok());
        QCOMPARE(m_sql->as(m_ann, QStringLiteral("select email from profiles")).text(), QStringLiteral("ann@y.org"));
    }

    void deletingAnAccountTakesItsRowsAlong()
    {
        // The friendship gives Ann an invitation as well as a book, so the deletion has rows to
        // clear in both tables. The three accounts made three profiles, and Bo's and Cy's remain.
        befriend();
        QVERIFY(m_sql->admin(QStringLiteral("delete from auth.users where id = $1"), {m_ann.toUtf8()}).ok());
        QCOMPARE(count(QStringLiteral("books")), 0);
        QCOMPARE(count(QStringLiteral("friend_invitations")), 0);
        QCOMPARE(count(QStringLiteral("profiles")), 2);
    }

private:
    // The id is derived from the owner, the name and the contact together, so repeating a call
    // reaches the same row, while another name or contact makes a new person. The insert gives no
    // is_removed, so a repeat sets it back to the column's default.
    void addPerson(const QString &owner, const QString &name, const QString &contact)
    {
        // The client's upsert: the same id each time, as a repeated sync sends it.
        const QString id = QUuid::createUuidV5(QUuid::fromString(owner), name + contact).toString(QUuid::WithoutBraces);
        const PgResult result =
            m_sql->as(owner,
                      QStringLiteral(
                          "insert into borrowers (id, user_id, name, contact_info, date_added) values ($1, $2, $3, $4, "
                          "now()) on conflict (id, user_id) do update set name = excluded.name, contact_info = "
                          "excluded.contact_info, date_added = excluded.date_added, is_removed = excluded.is_removed"),
                      {id.toUtf8(), owner.toUtf8(), name.toUtf8(), contact.toUtf8()});
        QVERIFY2(result.ok(), qPrintable(result.message()));
    }
    // Ann lists Bo, Bo accepts.
    void befriend()
    {
        addPerson(m_ann, QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        befriendAfterPerson();
    }
    void befriendAfterPerson()
    {
        // The administrator fetches the id without a condition, so the database must hold exactly
        // one invitation, and it must be addressed to Bo. Someone must have listed Bo before this
        // is called.
        const QString invitation = m_sql->admin(QStringLiteral("select id from friend_invitations")).text();
        const QJsonObject answered = one(respond(m_bo, invitation, QStringLiteral("true")));
        QCOMPARE(answered.value("status").toString(), QStringLiteral("accepted"));
        QVERIFY(!answered.value("responded_at").isNull());
    }
    // The answer is put into the statement as text so that a test can send null as well as true
    // and false; the id is bound as a parameter.
    PgResult respond(const QString &caller, const QString &invitation, const QString &accept)
    {
        return m_sql->as(caller,
                         QStringLiteral("select row_to_json(r) from respond_friend_invitation(p_invitation_id => $1, "
                                        "p_accept => %1) r")
                             .arg(accept),
                         {invitation.toUtf8()});
    }
    PgResult report(const QString &caller, const QString &title)
    {
        return m_sql->as(caller,
                         QStringLiteral("select row_to_json(r) from report_borrowed_book(p_owner_email => 'ann@x.org', "
                                        "p_title => $1, p_checkout_date => now()) r"),
                         {title.toUtf8()});
    }
    // The book, title and checkout date are fixed, so two calls by one caller with the same
    // address and local loan are the same request.
    PgResult lend(const QString &caller, const QString &email, const QUuid &localLoan)
    {
        return m_sql->as(caller,
                         QStringLiteral("select row_to_json(r) from create_shared_loan(p_borrower_email => $1, "
                                        "p_owner_local_book_id => $2, p_owner_local_loan_id => $3, p_title => 'Dune', "
                                        "p_checkout_date => '2024-03-01T10:00:00.000Z') r"),
                         {email.toUtf8(), m_dune.toUtf8(), localLoan.toString(QUuid::WithoutBraces).toUtf8()});
    }
    // A procedure's name cannot be bound as a parameter, so it is put into the text, while the
    // loan id is bound. This suits procedures that need p_loan_id and nothing else.
    PgResult loanCall(const QString &caller, const QString &procedure, const QString &loan)
    {
        return m_sql->as(caller, QStringLiteral("select row_to_json(r) from %1(p_loan_id => $1) r").arg(procedure),
                         {loan.toUtf8()});
    }
    PgResult askToBorrow(const QString &caller, const QString &title)
    {
        return m_sql->as(
            caller,
            QStringLiteral("select row_to_json(r) from create_borrow_request(p_lender_email => 'ann@x.org', "
                           "p_book_title => $1) r"),
            {title.toUtf8()});
    }
    // Each call makes up a new local loan id, so a second acceptance cannot be refused for reusing
    // one: the state of the request must be the cause.
    PgResult accept(const QString &caller, const QString &request)
    {
        return m_sql->as(caller,
                         QStringLiteral("select row_to_json(r) from accept_borrow_request(p_request_id => $1, "
                                        "p_owner_local_book_id => $2, p_owner_local_loan_id => gen_random_uuid(), "
                                        "p_checkout_date => now()) r"),
                         {request.toUtf8(), m_dune.toUtf8()});
    }
    // What a sender can learn of invitations: the rows and their count.
    QString senderView(const QString &sender)
    {
        // The count is asked for in a statement of its own, since it could give a hidden row away
        // even when the rows themselves are withheld. Both are joined into one text so that a
        // single comparison covers them.
        const QJsonArray rows = list(sender, QStringLiteral("select * from friend_invitations"));
        const QString counted = m_sql->as(sender, QStringLiteral("select count(*) from friend_invitations")).text();
        return QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)) + QLatin1Char('|') + counted;
    }
    // Asks the server every 5 ms whether a session in this database is waiting on a lock and gives
    // up after 10 s with false, so a call that never blocks fails the test instead of hanging it.
    // Any waiting session counts, so nothing else may compete for locks in the database meanwhile.
    bool waitUntilACallWaitsOnALock()
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10000) {
            if (m_sql
                    ->admin(QStringLiteral("select count(*) from pg_stat_activity where wait_event_type = 'Lock' "
                                           "and datname = current_database()"))
                    .text()
                    .toInt() > 0)
                return true;
            QThread::msleep(5);
        }
        return false;
    }
    // Counts through the administrator, so rows hidden from an account are included, such as a
    // pending invitation its sender cannot see. The table name goes into the text and must be one
    // in public.
    int count(const QString &table)
    {
        return m_sql->admin(QStringLiteral("select count(*) from public.%1").arg(table)).text().toInt();
    }
    // Gives an empty object when the call failed or did not return exactly one row, with the
    // server's message as a warning for a failure. The fields a test then looks up are missing, so
    // a comparison with an expected text fails.
    static QJsonObject one(const PgResult &result)
    {
        if (!result.ok())
            qWarning("%s", qPrintable(result.message()));
        if (result.rows() != 1)
            return {};
        return QJsonDocument::fromJson(result.value()).object();
    }
    // Runs the query as a subquery, so it must be a single select without a closing semicolon.
    // json_agg over no rows gives null, which coalesce turns into an empty array. A refused query
    // also ends as an empty array, with the server's message as a warning.
    QJsonArray list(const QString &caller, const QString &sql)
    {
        const PgResult result =
            m_sql->as(caller, QStringLiteral("select coalesce(json_agg(r), '[]') from (%1) r").arg(sql));
        if (!result.ok())
            qWarning("%s", qPrintable(result.message()));
        return QJsonDocument::fromJson(result.value()).array();
    }
    // A refusal is told by its exact message. P0001 is the code of a plain raise exception and
    // 42501 that of insufficient privilege; either is accepted. The macros return from this helper
    // alone, so the test goes on after a mismatch but is still counted as failed.
    static void expectRefusal(const PgResult &result, const QString &code)
    {
        QCOMPARE(result.message(), code);
        QVERIFY(result.sqlState() == QLatin1String("P0001") || result.sqlState() == QLatin1String("42501"));
    }

    TestPostgres m_postgres;
    // Belongs to the running test: init() opens it on the new database and cleanup() drops it.
    std::unique_ptr<BackendSql> m_sql;
    QString m_database;
    QString m_ann, m_bo, m_cy;
    // Fixed, so that calls can name the book without looking it up. It is lower case and without
    // braces, as PostgreSQL writes a uuid, because results are compared with it as text.
    const QString m_dune = QStringLiteral("aaaaaaaa-0000-0000-0000-000000000001");
};

QTEST_GUILESS_MAIN(TestProcedures)
#include "tst_procedures.moc"
