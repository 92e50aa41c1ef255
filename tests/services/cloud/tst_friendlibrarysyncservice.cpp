/*
 * Runs the copying of friends' libraries end to end: two signed-in accounts talk to a gateway in
 * front of a real PostgreSQL, and the results are read from Ann's model context. A test writes the
 * friendship and Bo's books straight into the database, adds local people, lets syncFriends run,
 * then compares objects, ids and request counts. The database server lives for the whole class,
 * while the gateway and both clients are rebuilt around each test. Setup has to precede the run,
 * and the request log is cleared just before the run whose requests are counted.
 */
#include "models/borrower.h"
#include "models/friendbook.h"
#include "models/friendlibrary.h"
#include "services/cloud/cloudsession.h"
#include "store/modelcontext.h"
#include "store/uuidtext.h"
#include "support/backend/backendgateway.h"
#include "support/backend/cloudtestmac.h"
#include "support/backend/testpostgres.h"

#include <QStandardPaths>
#include <QtTest>

using namespace tomekeeper;

// Mutual friends' libraries copied onto Ann's computer from the test backend, read page by page.
class TestFriendLibrarySyncService : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Comes before any store or client exists, because paths looked up earlier would point at
        // the real user's folders.
        QStandardPaths::setTestModeEnabled(true);
        TK_START_TEST_POSTGRES(m_postgres);
    }
    void cleanupTestCase() { m_postgres.stop(); }

    // Qt Test calls this before each data row too, so each row begins with fresh clients and a
    // fresh gateway.
    void init()
    {
        TK_OPEN_TEST_GATEWAY(m_gateway, m_postgres);
        m_ann = std::make_unique<CloudTestMac>(*m_gateway);
        m_bo = std::make_unique<CloudTestMac>(*m_gateway);
        QVERIFY(m_ann->isValid() && m_ann->signIn(QStringLiteral("ann@x.org")));
        QVERIFY(m_bo->isValid() && m_bo->signIn(QStringLiteral("bo@x.org")));
        // The dereference needs a completed sign-in; a failed check above leaves init first, and
        // Qt Test then skips the test body.
        m_annID = *m_ann->session().userID();
        m_boID = *m_bo->session().userID();
    }
    // Both clients were built on a reference to the gateway, so they go before it.
    void cleanup()
    {
        m_ann.reset();
        m_bo.reset();
        m_gateway.reset();
    }

    // Only a contact that is one e-mail as a whole names an account; blanks and capitals do not matter.
    void contactsNameAFriendOnlyAsAWholeEmail_data()
    {
        QTest::addColumn<QString>("contact");
        QTest::addColumn<QString>("accountEmail");
        QTest::addColumn<bool>("matched");
        QTest::newRow("phone number") << "555-1234" << "bo@x.org" << false;
        QTest::newRow("capitals and a trailing blank") << "Bo@X.org " << "bo@x.org" << true;
        QTest::newRow("a leading blank") << " bo@x.ORG" << "bo@x.org" << true;
        // The text contains Bo's exact address, but more stands beside it, so a search inside the
        // contact would wrongly match.
        QTest::newRow("e-mail and phone in one text") << "bo@x.org 555-1234" << "bo@x.org" << false;
        QTest::newRow("account e-mail in capitals") << "bo@x.org" << "BO@X.org" << true;
    }
    void contactsNameAFriendOnlyAsAWholeEmail()
    {
        QFETCH(QString, contact);
        QFETCH(QString, accountEmail);
        QFETCH(bool, matched);
        befriend();
        addBooks(m_boID, 3);
        QVERIFY(m_gateway->sql(QStringLiteral("update profiles set email = $1 where user_id = $2"),
                               {accountEmail.toUtf8(), uuidText(m_boID).toUtf8()})
                    .ok());
        Borrower *bo = addPerson(QStringLiteral("Bo"), contact);

        m_gateway->clearRequests();
        QVERIFY(syncFriends({bo}));
        // The list of mutual friends is asked for once in either case; a library is requested only
        // after a contact has matched, so an unmatched person costs no second request.
        QCOMPARE(requestsTo(QStringLiteral("list_mutual_cloud_friends")), 1);
        QCOMPARE(requestsTo(QStringLiteral("get_mutual_friend_library")), matched ? 1 : 0);
        const std::vector<FriendLibrary *> libraries = m_ann->context().fetch<FriendLibrary>();
        QCOMPARE(libraries.size(), size_t(matched ? 1 : 0));
        if (!matched)
            return;
        FriendLibrary *library = libraries.front();
        // The local library takes the friend's account id as its own id, which is how later runs
        // can find it again.
        QCOMPARE(library->id(), m_boID);
        QCOMPARE(library->cloudUserID(), std::optional(m_boID));
        QCOMPARE(library->name(), QStringLiteral("Bo"));
        // The account's e-mail as the backend has it.
        QCOMPARE(library->email(), std::optional(accountEmail));
        QCOMPARE(library->books().size(), size_t(3));
        // The run saves what it copied; the caller has nothing left to save.
        QVERIFY(!m_ann->context().hasChanges());
    }

    // The backend answers at most 1,000 rows at a time; every book arrives, one page per thousand.
    void aWholeLibraryArrivesPageByPage_data()
    {
        QTest::addColumn<int>("books");
        QTest::addColumn<int>("pages");
        QTest::newRow("no books") << 0 << 1;
        QTest::newRow("one book") << 1 << 1;
        // A full page cannot show that it was the last, so 1,000 books need a second, empty page.
        // With 1,500 the second page holds 500 and ends the reading; with 2,500 the pages hold
        // 1,000, 1,000 and 500; with none, the single page is empty.
        QTest::newRow("exactly one page") << 1000 << 2;
        QTest::newRow("1,500 books") << 1500 << 2;
        QTest::newRow("2,500 books") << 2500 << 3;
    }
    void aWholeLibraryArrivesPageByPage()
    {
        QFETCH(int, books);
        QFETCH(int, pages);
        befriend();
        addBooks(m_boID, books);
        Borrower *bo = addPerson(QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        // A library that had more books than arrive now loses the rest, and nothing more.
        QVERIFY(syncFriends({bo}));
        addBooks(m_boID, 1, QStringLiteral("Extra"));
        QVERIFY(syncFriends({bo}));
        QVERIFY(m_gateway->sql(QStringLiteral("delete from books where title like 'Extra%'")).ok());

        // Two runs have already gone by, so the log is emptied to count the pages of the third
        // alone.
        m_gateway->clearRequests();
        QVERIFY(syncFriends({bo}));
        QCOMPARE(requestsTo(QStringLiteral("get_mutual_friend_library")), pages);
        const std::vector<FriendLibrary *> libraries = m_ann->context().fetch<FriendLibrary>();
        QCOMPARE(libraries.size(), size_t(1));
        QCOMPARE(libraries.front()->books().size(), size_t(books));
        // Counts books in the whole context, so one that was dropped from the library but not
        // deleted would show up here.
        QCOMPARE(m_ann->context().count<FriendBook>(), qsizetype(books));
        // A book repeated at a page edge would make the set smaller than the count, and a skipped
        // one would make it differ from the backend's ids.
        QSet<QUuid> ids;
        for (const FriendBook *book : libraries.front()->books())
            ids.insert(book->id());
        QCOMPARE(ids.size(), qsizetype(books));
        QCOMPARE(ids, remoteBookIDs(m_boID));
    }

    // A book that keeps its id keeps its cover; gone books go; new ones come without a cover.
    void aSecondRunReplacesTheBooksInPlace()
    {
        befriend();
        addBooks(m_boID, 3);
        Borrower *bo = addPerson(QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        QVERIFY(syncFriends({bo}));
        FriendLibrary *library = m_ann->context().fetch<FriendLibrary>().front();
        std::vector<FriendBook *> books = library->books();
        // Sorting by title fixes which book each index means: 0 is renamed, 1 is deleted, 2 is
        // left alone.
        std::sort(books.begin(), books.end(), [](auto *a, auto *b) { return a->title() < b->title(); });
        // Covers are set on this computer alone, and saved before the next run, so the later check
        // shows that the run left stored data in place.
        books[0]->setCoverImageData(QByteArray("cover"));
        QVERIFY(m_ann->context().save());
        // The author becomes null as well, to show that a cleared value replaces the old one
        // instead of being ignored.
        QVERIFY(m_gateway->sql(QStringLiteral("update books set title = 'Renamed', author = null where id = $1"),
                               {uuidText(books[0]->id()).toLower().toUtf8()})
                    .ok());
        QVERIFY(m_gateway->sql(QStringLiteral("delete from books where id = $1"),
                               {uuidText(books[1]->id()).toLower().toUtf8()})
                    .ok());
        addBooks(m_boID, 1, QStringLiteral("New"));

        QVERIFY(syncFriends({bo}));
        // Compares pointers: the same library object is updated, so references held elsewhere stay
        // good. Three books minus one deleted plus one new gives three again.
        QCOMPARE(m_ann->context().fetch<FriendLibrary>(), std::vector<FriendLibrary *>{library});
        QCOMPARE(library->books().size(), size_t(3));
        QVERIFY(books[0]->isLive());
        QCOMPARE(books[0]->title(), QStringLiteral("Renamed"));
        QVERIFY(!books[0]->author());
        QCOMPARE(books[0]->coverImageData(), std::optional(QByteArray("cover")));
        QVERIFY(books[1]->isDeleted());
        QVERIFY(books[2]->isLive());
    }

    // A library imported from a file becomes the friend's synced library, with the backend's books.
    void aLibraryImportedFromAFileIsMatchedByEmail()
    {
        befriend();
        addBooks(m_boID, 2);
        ModelContext &context = m_ann->context();
        // The library starts with a random id and an e-mail in other capitals, so the e-mail is
        // what ties it to Bo's account; the run then gives it the account's id.
        auto *imported = context.insert(std::make_unique<FriendLibrary>(QUuid::createUuid(), QStringLiteral("Bo's list"),
                                                                        QStringLiteral("BO@x.org")));
        // "Book 00001" is also a title on the backend. Both books get a cover, and the checks
        // below expect none to survive, so an equal title does not carry a cover over; an equal id
        // is needed.
        for (const char *title : {"Book 00001", "Old"}) {
            FriendBook *book = context.insert(std::make_unique<FriendBook>(QString::fromLatin1(title)));
            book->setCoverImageData(QByteArray("cover"));
            book->setLibrary(imported);
        }
        QVERIFY(context.save());
        Borrower *bo = addPerson(QStringLiteral("Bo"), QStringLiteral("bo@x.org"));

        QVERIFY(syncFriends({bo}));
        QCOMPARE(context.fetch<FriendLibrary>(), std::vector<FriendLibrary *>{imported});
        QCOMPARE(imported->id(), m_boID);
        QCOMPARE(imported->cloudUserID(), std::optional(m_boID));
        QCOMPARE(imported->name(), QStringLiteral("Bo"));
        QCOMPARE(imported->email(), std::optional<QString>(QStringLiteral("bo@x.org")));
        QCOMPARE(context.count<FriendBook>(), qsizetype(2));
        QSet<QUuid> ids;
        for (const FriendBook *book : imported->books()) {
            ids.insert(book->id());
            QVERIFY(!book->hasCoverImageData());
        }
        QCOMPARE(ids, remoteBookIDs(m_boID));
    }

    // The library takes the first matching person's name, trimmed; a blank name leaves the account's.
    void theLibraryIsNamedAfterThePerson_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("contacts");
        QTest::addColumn<QString>("libraryName");
        QTest::newRow("trailing blanks") << QStringList{"Bo  "} << QStringList{"bo@x.org"} << "Bo";
        QTest::newRow("blanks and a line break") << QStringList{" \tBo\n"} << QStringList{"bo@x.org"} << "Bo";
        // The expected "bo" is the account's own name; befriend writes "Bo" into the invitation,
        // so the two sources can be told apart.
        QTest::newRow("a blank name") << QStringList{"   "} << QStringList{"bo@x.org"} << "bo";
        QTest::newRow("the first of two with one e-mail")
            << QStringList{"Bobby", "Bo"} << QStringList{" BO@x.org", "bo@x.org"} << "Bobby";
    }
    void theLibraryIsNamedAfterThePerson()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, contacts);
        QFETCH(QString, libraryName);
        befriend();
        addBooks(m_boID, 1);
        std::vector<Borrower *> people;
        // The order of this list matters, since the first person with a matching contact gives the
        // name.
        for (qsizetype i = 0; i < names.size(); ++i)
            people.push_back(addPerson(names.at(i), contacts.at(i)));
        m_gateway->clearRequests();
        QVERIFY(syncFriends(people));
        // Two people with one e-mail stand for one account, so its library is read once.
        QCOMPARE(requestsTo(QStringLiteral("get_mutual_friend_library")), 1);
        const std::vector<FriendLibrary *> libraries = m_ann->context().fetch<FriendLibrary>();
        QCOMPARE(libraries.size(), size_t(1));
        QCOMPARE(libraries.front()->name(), libraryName);
    }

    // Someone who is no longer mutual keeps their last snapshot; a refusal fails the run and is recorded.
    void aFriendWhoDisconnectedKeepsTheLastSnapshot()
    {
        befriend();
        addBooks(m_boID, 2);
        Borrower *bo = addPerson(QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        QVERIFY(syncFriends({bo}));
        bool done = false;
        // The address carries blanks, capitals and a line break, so disconnecting must tidy it
        // before it can match Bo's friend.
        m_bo->session().disconnectFriend(QStringLiteral(" ANN@x.org\n"), [&] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(m_gateway->sql(QStringLiteral("select status from friend_invitations")).text(),
                 QStringLiteral("disconnected"));
        // With no mutual friend left the run still succeeds, and it does not treat the missing
        // friend as a reason to delete.
        QVERIFY(syncFriends({bo}));
        QCOMPARE(m_ann->context().count<FriendBook>(), qsizetype(2));

        // Listed as mutual, refused when asked: the run fails and says why.
        m_gateway->failNext("POST", QStringLiteral("/rest/v1/rpc/list_mutual_cloud_friends"), 200,
                            QStringLiteral(R"([{"friend_user_id":"%1","friend_name":"bo","friend_email":"bo@x.org"}])")
                                .arg(uuidText(m_boID).toLower())
                                .toUtf8());
        QVERIFY(!syncFriends({bo}));
        // A failed run must also count itself out, or the session would seem to be syncing for
        // good.
        QCOMPARE(m_ann->session().activeSyncCount(), 0);
        QVERIFY(m_ann->session().lastSyncError());
        QCOMPARE(m_ann->context().count<FriendBook>(), qsizetype(2));
    }

private:
    // Writes an accepted invitation directly, with Bo as sender and Ann as recipient, so no test
    // has to go through inviting and accepting.
    void befriend()
    {
        QVERIFY(m_gateway
                    ->sql(QStringLiteral("insert into friend_invitations (sender_id, recipient_id, sender_name, "
                                         "sender_email, recipient_name, recipient_email, status) "
                                         "values ($1, $2, 'Bo', 'bo@x.org', 'Ann', 'ann@x.org', 'accepted')"),
                          {uuidText(m_boID).toUtf8(), uuidText(m_annID).toUtf8()})
                    .ok());
    }
    // Numbers are padded to five digits, as in "Book 00001", so titles sort in number order. A
    // count of 0 makes an empty series and inserts nothing. PostgreSQL's now() is fixed within a
    // statement, so all rows of one call share a date_added and differ by id and title.
    void addBooks(const QUuid &owner, int count, const QString &prefix = QStringLiteral("Book"))
    {
        QVERIFY(m_gateway
                    ->sql(QStringLiteral("insert into books (id, user_id, title, author, quantity, date_added) "
                                         "select gen_random_uuid(), $1, $2 || ' ' || lpad(n::text, 5, '0'), "
                                         "'Author ' || n, 1, now() from generate_series(1, $3::int) n"),
                          {uuidText(owner).toUtf8(), prefix.toUtf8(), QByteArray::number(count)})
                    .ok());
    }
    // The ids a friend should see: wishlist books are left out.
    QSet<QUuid> remoteBookIDs(const QUuid &owner)
    {
        const PgResult rows =
            m_gateway->sql(QStringLiteral("select id::text from books where user_id = $1 and not on_wishlist"),
                           {uuidText(owner).toUtf8()});
        QSet<QUuid> ids;
        for (int row = 0; row < rows.rows(); ++row)
            ids.insert(QUuid::fromString(QString::fromUtf8(rows.value(row))));
        return ids;
    }
    // The context owns the person; the returned pointer is borrowed. Nothing is saved here.
    Borrower *addPerson(const QString &name, const QString &contact)
    {
        return m_ann->context().insert(std::make_unique<Borrower>(name, contact));
    }
    // Turns the asynchronous run into a plain call by spinning the event loop until the callback
    // fires. False means either an error or no end within 60 seconds, so a test that expects a
    // refusal also checks lastSyncError.
    bool syncFriends(const std::vector<Borrower *> &people)
    {
        bool ended = false;
        m_ann->session().syncFriendLibraries(m_ann->context(), people, [&] { ended = true; });
        if (!QTest::qWaitFor([&] { return ended; }, 60000))
            return false;
        return !m_ann->session().lastSyncError();
    }
    // Compares the start of the target, so a query string does not matter, but a longer procedure
    // name with the same beginning would count too.
    int requestsTo(const QString &procedure) const
    {
        int count = 0;
        for (const BackendGateway::RecordedRequest &request : m_gateway->requests())
            count += request.target.startsWith(QStringLiteral("/rest/v1/rpc/") + procedure) ? 1 : 0;
        return count;
    }

    TestPostgres m_postgres;
    // Declared before the clients, so that it is also destroyed after them if cleanup has not run.
    std::unique_ptr<BackendGateway> m_gateway;
    std::unique_ptr<CloudTestMac> m_ann;
    std::unique_ptr<CloudTestMac> m_bo;
    QUuid m_annID;
    QUuid m_boID;
};

// Needs an event loop for the waits but no windows, so a core application is enough.
QTEST_GUILESS_MAIN(TestFriendLibrarySyncService)
#include "tst_friendlibrarysyncservice.moc"
