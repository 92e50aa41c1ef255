/*
 * Checks how one account's books and covers are merged between a computer and the backend: rows
 * are read page by page, adopted or deleted, local books are upserted, covers are moved, and the
 * result is saved. Most tests drive signed-in clients through a gateway to a real PostgreSQL and
 * look at both ends. Tests that need an answer the database would refuse to hold use a fake client
 * instead and reply to its pending calls by hand. The gateway and the clients last for one test,
 * and the clients must go first.
 */
#include "models/book.h"
#include "models/deletedbook.h"
#include "platform/backend/backendclient.h"
#include "services/cloud/cloudsession.h"
#include "services/cloud/coveruploadledger.h"
#include "services/cloud/personallibrarysyncservice.h"
#include "store/modelcontext.h"
#include "store/uuidtext.h"
#include "support/backend/backendgateway.h"
#include "support/backend/cloudtestmac.h"
#include "support/backend/testpostgres.h"
#include "support/fakebackendclient.h"
#include "support/memorylibrary.h"
#include "support/testimages.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QtTest>

using namespace tomekeeper;

namespace {

// One solid colour fills the picture, so the same colour gives the same bytes and another colour
// gives different ones; the upload tests use this to make a cover "unchanged" or "changed".
QByteArray pngCover(QColor colour = Qt::darkBlue)
{
    QImage image(40, 60, QImage::Format_RGB32);
    image.fill(colour);
    return TestImages::encoded(image, "PNG");
}

// The form used in storage paths, where capitals would name a different object.
QString lower(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toLower();
}

} // namespace

// The user's books and covers against the loopback gateway and PostgreSQL, on one or two computers.
class TestPersonalLibrarySyncService : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        TK_START_TEST_POSTGRES(m_postgres);
    }
    void cleanupTestCase() { m_postgres.stop(); }

    // Clients are not made here, because tests need none, one or two; mac() adds them on demand.
    void init()
    {
        TK_OPEN_TEST_GATEWAY(m_gateway, m_postgres);
    }
    void cleanup()
    {
        // The clients refer to the gateway, so they are destroyed before it.
        m_macs.clear();
        m_gateway.reset();
    }

    void twoComputersOfOneAccountConverge()
    {
        CloudTestMac &a = mac(QStringLiteral("ann@x.org"));
        CloudTestMac &b = mac(QStringLiteral("ann@x.org"));
        Book *dune = addBook(a, QStringLiteral("Dune"), QStringLiteral("Frank Herbert"));
        dune->setNotes(QStringLiteral("Lent to Bo once"));
        dune->setCoverImageData(pngCover());
        addBook(a, QStringLiteral("Emma"));
        Book *wish = addBook(b, QStringLiteral("Persuasion"));
        wish->setOnWishlist(true);
        wish->setWishlistFolder(QStringLiteral("Austen"));
        QVERIFY(a.context().save() && b.context().save());

        // The order is what makes both ends meet: the first computer uploads two books, the second
        // fetches them and uploads its own, and the first needs another run to receive that third
        // one.
        QVERIFY(a.syncPersonalLibrary());
        QVERIFY(b.syncPersonalLibrary());
        QVERIFY(a.syncPersonalLibrary());

        QCOMPARE(titles(a), QStringList({"Dune", "Emma", "Persuasion"}));
        QCOMPARE(titles(b), titles(a));
        QCOMPARE(count(QStringLiteral("select count(*) from books")), 3);
        Book *onB = bookNamed(b, QStringLiteral("Dune"));
        QVERIFY(onB);
        // The book keeps its id on its way through the backend; a fresh id would make the next run
        // treat it as another book.
        QCOMPARE(onB->id(), dune->id());
        QCOMPARE(onB->coverImageData(), dune->coverImageData());
        QCOMPARE(bookNamed(a, QStringLiteral("Persuasion"))->wishlistFolder(), std::optional<QString>("Austen"));

        // A note cleared on one computer is cleared on the backend too.
        dune->setNotes(std::nullopt);
        QVERIFY(a.context().save());
        QVERIFY(a.syncPersonalLibrary());
        QCOMPARE(count(QStringLiteral("select count(*) from books where title = 'Dune' and notes is null")), 1);
        // Every upsert names every column.
        for (const BackendGateway::RecordedRequest &request : m_gateway->requests()) {
            // The commas in the column list may arrive encoded or plain, so both spellings are
            // accepted. The check covers the first five columns of the list.
            if (request.method == "POST" && request.target.startsWith(QStringLiteral("/rest/v1/books")))
                QVERIFY(request.target.contains(QStringLiteral("columns=id%2Cuser_id%2Ctitle%2Cauthor%2Cnotes")) ||
                        request.target.contains(QStringLiteral("columns=id,user_id,title,author,notes")));
        }
    }

    void everyRowIsAdoptedUnderTheRowCap()
    {
        CloudTestMac &a = mac(QStringLiteral("ann@x.org"));
        // 2,500 rows are read as pages of 1,000, 1,000 and 500, and the short third page ends the
        // reading.
        seedBooks(a, 2500);
        QVERIFY(a.syncPersonalLibrary());
        QCOMPARE(a.context().count<Book>(), 2500);
        // Twice the pages of a full read: three pages, and the upserts in arrays of at most 500.
        QCOMPARE(requestsTo("GET", QStringLiteral("/rest/v1/books")), 3);
        // Three reads and, if all the books were sent back, 2500 / 500 = 5 upserts make 8, so the
        // limit leaves a little room but fails at one request per book.
        QVERIFY(m_gateway->requests().size() < 12);
    }

    void aRowMissingARequiredFieldFailsTheRun_data()
    {
        QTest::addColumn<QString>("column");
        // Undefined leaves the column out.
        QTest::addColumn<QJsonValue>("value");
        // A missing field and a null field are separate cases, because a reader that falls back to
        // a default might accept one and refuse the other.
        QTest::newRow("no quantity") << "quantity" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("no tags") << "tags" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("no date_added") << "date_added" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("null quantity") << "quantity" << QJsonValue(QJsonValue::Null);
        QTest::newRow("null tags") << "tags" << QJsonValue(QJsonValue::Null);
        QTest::newRow("null date_added") << "date_added" << QJsonValue(QJsonValue::Null);
        QTest::newRow("fractional quantity") << "quantity" << QJsonValue(1.5);
        // A whole number of the right type but outside the allowed range, unlike the fractional
        // and text rows, which have the wrong form.
        QTest::newRow("negative quantity") << "quantity" << QJsonValue(-1);
        QTest::newRow("quantity as text") << "quantity" << QJsonValue(QStringLiteral("1"));
    }
    void aRowMissingARequiredFieldFailsTheRun()
    {
        // The backend's own constraints forbid such rows; a client of another make could still answer them.
        QFETCH(QString, column);
        QFETCH(QJsonValue, value);
        MemoryLibrary library(QDateTime(QDate(2026, 5, 1), QTime(10, 0), QTimeZone::utc()));
        FakeBackendClient client;
        QJsonObject row = rowJson(QUuid::createUuid(), m_fakeUser, QStringLiteral("Dune"));
        // The key is removed openly, so the answer really lacks it.
        if (value.isUndefined())
            row.remove(column);
        else
            row.insert(column, value);
        // Stays empty until the run reports its end, which tells "not finished" from "failed".
        std::optional<SyncOutcome> outcome;
        PersonalLibrarySyncService::sync(
            client, m_fakeUser, library.context(), nullptr, [] { return true; },
            [&](const SyncOutcome &result) { outcome = result; });
        // The run begins with a single read and waits for it; nothing is uploaded before the
        // backend's rows are known.
        QCOMPARE(client.pendingCount(), 1);
        client.answerJson(0, QJsonDocument(QJsonArray{row}).toJson());
        // Checked without waiting: the fake client delivers the answer within the call, so the
        // whole run has finished by now.
        QVERIFY(outcome);
        QCOMPARE(outcome->kind, SyncOutcome::Kind::failed);
        // One bad row rejects the run as a whole: no book is adopted, and the next check shows
        // that no upload follows.
        QCOMPARE(library.context().count<Book>(), 0);
        QCOMPARE(client.pendingCount(), 0);
    }

    void rowsOfAnotherAccountAndRepeatedIdsAreAdoptedOnce()
    {
        MemoryLibrary library(QDateTime(QDate(2026, 5, 1), QTime(10, 0), QTimeZone::utc()));
        FakeBackendClient client;
        const QUuid id = QUuid::createUuid();
        // The first two rows share an id and differ in title, which shows that the first one wins.
        // The third belongs to a random other account and must be dropped even though the backend
        // sent it.
        const QJsonArray rows{rowJson(id, m_fakeUser, QStringLiteral("Dune")),
                              rowJson(id, m_fakeUser, QStringLiteral("Dune, again")),
                              rowJson(QUuid::createUuid(), QUuid::createUuid(), QStringLiteral("Not mine"))};
        std::optional<SyncOutcome> outcome;
        PersonalLibrarySyncService::sync(
            client, m_fakeUser, library.context(), nullptr, [] { return true; },
            [&](const SyncOutcome &result) { outcome = result; });
        client.answerJson(0, QJsonDocument(rows).toJson());
        // The read names the account; nothing local to upload; then the save.
        QVERIFY(client.calls().first().target.contains(QStringLiteral("user_id=eq.") + uuidText(m_fakeUser)));
        QVERIFY(outcome);
        // Unlike a malformed row, a repeated or foreign one is skipped without failing the run.
        QCOMPARE(outcome->kind, SyncOutcome::Kind::done);
        const std::vector<Book *> books = library.context().fetch<Book>();
        QCOMPARE(books.size(), size_t(1));
        QCOMPARE(books.front()->title(), QStringLiteral("Dune"));
        QCOMPARE(books.front()->id(), id);
    }

    void aCoverThatCannotBeTrustedIsLeftOut_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("bytes");
        // A well-formed path: the account's id as folder, then a book id and ".image". The last
        // two rows use it unchanged, so there only the bytes can be the reason to leave the cover
        // out.
        const QString own =
            lower(m_fakeUser) + QLatin1Char('/') + lower(QUuid::createUuid()) + QStringLiteral(".image");
        QTest::newRow("parent folder") << "../x" << pngCover();
        // Begins with the right folder, so comparing the beginning of the path is not enough.
        QTest::newRow("climbs out of the folder") << lower(m_fakeUser) + "/../x.image" << pngCover();
        QTest::newRow("another account's folder")
            << lower(QUuid::createUuid()) + QLatin1Char('/') + lower(QUuid::createUuid()) + ".image" << pngCover();
        QTest::newRow("upper-case") << own.toUpper() << pngCover();
        // In a regular expression, "$" also matches before a final line break, so a pattern ending
        // that way would let this name through.
        QTest::newRow("line break after the name") << own + QLatin1Char('\n') << pngCover();
        // One byte more than 12 MiB, that is 12,582,913 bytes.
        QTest::newRow("oversize") << own << QByteArray(12 * 1024 * 1024 + 1, 'x');
        QTest::newRow("not an image") << own << QByteArray("<html>surprise</html>");
    }
    void aCoverThatCannotBeTrustedIsLeftOut()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, bytes);
        MemoryLibrary library(QDateTime(QDate(2026, 5, 1), QTime(10, 0), QTimeZone::utc()));
        FakeBackendClient client;
        QJsonObject row = rowJson(QUuid::createUuid(), m_fakeUser, QStringLiteral("Dune"));
        row.insert(QStringLiteral("cover_image_path"), path);
        std::optional<SyncOutcome> outcome;
        PersonalLibrarySyncService::sync(
            client, m_fakeUser, library.context(), nullptr, [] { return true; },
            [&](const SyncOutcome &result) { outcome = result; });
        client.answerJson(0, QJsonDocument(QJsonArray{row}).toJson());
        // A bad path may be dropped before any request, in which case the outcome is already there
        // and the loop does not run. Otherwise each pending call must be a download of exactly
        // this path, and it is answered with status 200, so that the content alone decides.
        while (!outcome && client.pendingCount() > 0) {
            QCOMPARE(client.pendingCall(0).kind, QStringLiteral("download"));
            QCOMPARE(client.pendingCall(0).target, QStringLiteral("book-covers/") + path);
            client.answer(0, BackendClient::Reply{std::nullopt, 200, bytes});
        }
        QVERIFY(outcome);
        // A bad cover costs the book its picture and nothing else: the run succeeds and the book
        // is adopted.
        QCOMPARE(outcome->kind, SyncOutcome::Kind::done);
        const std::vector<Book *> books = library.context().fetch<Book>();
        QCOMPARE(books.size(), size_t(1));
        QVERIFY(!books.front()->hasCoverImageData());
    }

    void tagsAreSentAsTrimmedNames()
    {
        CloudTestMac &a = mac(QStringLiteral("ann@x.org"));
        // Splitting at the commas gives " a ", " b " and two empty parts; trimming and dropping
        // the empty ones leaves a and b. The other computer joins them again as "a, b".
        addBook(a, QStringLiteral("Dune"))->setTags(QStringLiteral(" a , b ,,"));
        QVERIFY(a.syncPersonalLibrary());
        QCOMPARE(m_gateway->sql(QStringLiteral("select tags::text from books")).text(), QStringLiteral("{a,b}"));
        CloudTestMac &b = mac(QStringLiteral("ann@x.org"));
        QVERIFY(b.syncPersonalLibrary());
        QCOMPARE(bookNamed(b, QStringLiteral("Dune"))->tags(), std::optional<QString>("a, b"));
    }

    void anUnchangedCoverIsNotUploadedAgain()
    {
        CloudTestMac &a = mac(QStringLiteral("ann@x.org"));
        Book *dune = addBook(a, QStringLiteral("Dune"));
        dune->setCoverImageData(pngCover());
        QVERIFY(a.syncPersonalLibrary());
        QCOMPARE(requestsTo("POST", QStringLiteral("/storage/v1/object/book-covers/")), 1);
        const BackendGateway::RecordedRequest upload = lastRequestTo(QStringLiteral("/storage/v1/object/book-covers/"));
        QCOMPARE(upload.header("Content-Type"), QByteArray("image/png"));
        // The path is built from the account and the book, so a new cover for the same book goes
        // to the same place.
        QCOMPARE(upload.target, QStringLiteral("/storage/v1/object/book-covers/") + lower(*a.session().userID()) +
                                    QLatin1Char('/') + lower(dune->id()) + QStringLiteral(".image"));
        // The second run finds the same bytes and sends no cover, so the count stays at one.
        QVERIFY(a.syncPersonalLibrary());
        QCOMPARE(requestsTo("POST", QStringLiteral("/storage/v1/object/book-covers/")), 1);
        // Other bytes under the same book id have to be noticed, which brings the count to two.
        dune->setCoverImageData(pngCover(Qt::red));
        QVERIFY(a.syncPersonalLibrary());
        QCOMPARE(requestsTo("POST", QStringLiteral("/storage/v1/object/book-covers/")), 2);
        // A computer that downloaded the cover does not send it back.
        CloudTestMac &b = mac(QStringLiteral("ann@x.org"));
        QVERIFY(b.syncPersonalLibrary());
        QVERIFY(bookNamed(b, QStringLiteral("Dune"))->hasCoverImageData());
        // The first run on this computer downloads the cover; the second would be the one to send
        // it back if the download had not been remembered.
        QVERIFY(b.syncPersonalLibrary());
        QCOMPARE(requestsTo("POST", QStringLiteral("/storage/v1/object/book-covers/")), 2);
    }

    void aFailedUpsertSavesNothing()
    {
        CloudTestMac &a = mac(QStringLiteral("ann@x.org"));
        for (int n = 0; n < 2500; ++n)
            addBook(a, QStringLiteral("Book %1").arg(n));
        // Saved beforehand, so that unsaved changes found after the run can only come from the run
        // itself.
        QVERIFY(a.context().save());
        // A row to adopt leaves the run something unsaved.
        seedRow(*a.session().userID(), QStringLiteral("From elsewhere"));
        // 2,500 books go out in arrays of 500, so the fifth upsert is the last one and fails after
        // four have succeeded.
        m_gateway->failNth(5, "POST", QStringLiteral("/rest/v1/books"), 500, R"({"code":"XX000","message":"Down"})");
        QVERIFY(!a.syncPersonalLibrary());
        QCOMPARE(a.session().lastSyncError(), std::optional<QString>("Down"));
        // Four arrays of 500 are stored, plus the seeded row: 2,001. Arrays that were accepted are
        // not taken back.
        QCOMPARE(count(QStringLiteral("select count(*) from books")), 2001);
        // The adopted row is still in the context but unsaved, because saving comes after the last
        // upsert.
        QVERIFY(a.context().hasChanges());
        QCOMPARE(a.session().activeSyncCount(), 0);
        QVERIFY(!a.session().isPersonalLibrarySyncing());
    }

    void recentDeletionsAreSentForThirtyDays()
    {
        CloudTestMac &a = mac(QStringLiteral("ann@x.org"));
        const QUuid recent = seedRow(*a.session().userID(), QStringLiteral("Recent"));
        const QUuid old = seedRow(*a.session().userID(), QStringLiteral("Old"));
        // 29 and 31 days lie on either side of the thirty-day limit. The recent deletion removes
        // its backend row; the older one is no longer sent, so that row is adopted as a book
        // again.
        a.context().insert(std::make_unique<DeletedBook>(recent, QDateTime::currentDateTimeUtc().addDays(-29)));
        a.context().insert(std::make_unique<DeletedBook>(old, QDateTime::currentDateTimeUtc().addDays(-31)));
        QVERIFY(a.context().save());
        QVERIFY(a.syncPersonalLibrary());
        QCOMPARE(titles(a), QStringList{"Old"});
        QCOMPARE(count(QStringLiteral("select count(*) from books")), 1);
    }

    void aRowRepeatingALocalBookIsDeleted()
    {
        CloudTestMac &a = mac(QStringLiteral("ann@x.org"));
        addBook(a, QStringLiteral("Dune"));
        // Equal to the local "Dune" once blanks and capitals are set aside, and neither has an
        // author. The local book stays and is uploaded, while this row with its different id is
        // deleted, which leaves one on each side.
        seedRow(*a.session().userID(), QStringLiteral(" DUNE "));
        QVERIFY(a.syncPersonalLibrary());
        QCOMPARE(titles(a), QStringList{"Dune"});
        QCOMPARE(count(QStringLiteral("select count(*) from books")), 1);
    }

    void anAccountSwitchDuringARunAddsNothingToTheNewAccount()
    {
        CloudTestMac &a = mac(QStringLiteral("ann@x.org"));
        seedRow(*a.session().userID(), QStringLiteral("Ann's book"));
        const int held = m_gateway->hold(QStringLiteral("/rest/v1/books"));
        bool ended = false;
        a.session().syncPersonalLibrary(a.context(), [&] { ended = true; });
        // Waits until the read is truly under way; switching accounts earlier would not test a run
        // that is caught in the middle.
        QTRY_VERIFY(m_gateway->isHolding(held));
        QVERIFY(a.signIn(QStringLiteral("cy@x.org")));
        // Only now does the answer for the first account arrive, when another account is signed
        // in. The run must notice this and end without adopting the row.
        m_gateway->release(held);
        QTRY_VERIFY(ended);
        QCOMPARE(a.context().count<Book>(), 0);
        QCOMPARE(a.session().activeSyncCount(), 0);
        // The next run is the new account's own.
        QVERIFY(a.syncPersonalLibrary());
        QCOMPARE(a.context().count<Book>(), 0);
    }

    void signingOutDuringARunWaitsForItAndPushes()
    {
        CloudTestMac &a = mac(QStringLiteral("ann@x.org"));
        seedRow(*a.session().userID(), QStringLiteral("Ann's book"));
        addBook(a, QStringLiteral("Added here"));
        const int held = m_gateway->hold(QStringLiteral("/rest/v1/books"));
        bool ended = false;
        a.session().syncPersonalLibrary(a.context(), [&] { ended = true; });
        QTRY_VERIFY(m_gateway->isHolding(held));
        // The outer optional is empty until the callback comes; the inner one holds the failure,
        // or nothing if signing out succeeded.
        std::optional<std::optional<CloudFailure>> signedOut;
        a.session().signOut(a.context(), [&](const std::optional<CloudFailure> &failure) { signedOut = failure; });
        // Signing out was asked for while the read was held, so it has to wait; releasing the read
        // lets the run finish first.
        m_gateway->release(held);
        QTRY_VERIFY(signedOut.has_value());
        // By the time signing out reports back, the run's own callback has already been called.
        QVERIFY(ended);
        QVERIFY(!*signedOut);
        QVERIFY(!a.session().isSignedIn());
        // The library stays on this computer, and the push wrote what the run adopted.
        QCOMPARE(titles(a), QStringList({"Added here", "Ann's book"}));
        QCOMPARE(count(QStringLiteral("select count(*) from books")), 2);
        // Logging out is the last request, because the push before it still needs the session.
        QVERIFY(m_gateway->requests().last().target.startsWith(QStringLiteral("/auth/v1/logout")));
    }

private:
    // Makes one more signed-in computer. The vector moves its pointers when it grows, not the
    // clients, so references returned earlier stay valid. A failure ends the process, since a
    // function that returns a reference cannot use QVERIFY.
    CloudTestMac &mac(const QString &email)
    {
        m_macs.push_back(std::make_unique<CloudTestMac>(*m_gateway));
        CloudTestMac &made = *m_macs.back();
        if (!made.isValid() || !made.signIn(email))
            qFatal("could not sign in %s", qPrintable(email));
        return made;
    }

    // The context takes ownership and the pointer returned is borrowed. The book is not saved
    // here; tests that depend on a saved state save it themselves.
    static Book *addBook(CloudTestMac &mac, const QString &title, const std::optional<QString> &author = {})
    {
        auto book = std::make_unique<Book>(title);
        book->setAuthor(author);
        return mac.context().insert(std::move(book));
    }

    // Compares the title exactly, capitals included, and gives null when there is no such book.
    static Book *bookNamed(CloudTestMac &mac, const QString &title)
    {
        for (Book *book : mac.context().fetch<Book>()) {
            if (book->title() == title)
                return book;
        }
        return nullptr;
    }

    // Sorted, so that comparisons do not depend on the order of the fetch; repeated titles stay in
    // the list and show up as duplicates.
    static QStringList titles(CloudTestMac &mac)
    {
        QStringList list;
        for (const Book *book : mac.context().fetch<Book>())
            list.append(book->title());
        list.sort();
        return list;
    }

    // For queries that answer a single number; text that is not a number counts as 0.
    int count(const QString &query) { return m_gateway->sql(query).text().toInt(); }

    // Matching by prefix leaves out query strings and the ids at the end of storage paths. The
    // count covers everything since the log was last cleared.
    int requestsTo(const QByteArray &method, const QString &prefix) const
    {
        int n = 0;
        for (const BackendGateway::RecordedRequest &request : m_gateway->requests())
            n += request.method == method && request.target.startsWith(prefix);
        return n;
    }

    // Searches from the end, so the newest match wins; without one it returns an empty record, on
    // which the caller's comparisons fail.
    BackendGateway::RecordedRequest lastRequestTo(const QString &prefix) const
    {
        for (qsizetype i = m_gateway->requests().size() - 1; i >= 0; --i) {
            if (m_gateway->requests().at(i).target.startsWith(prefix))
                return m_gateway->requests().at(i);
        }
        return {};
    }

    // Puts a row on the backend as if another device had written it; the local context knows
    // nothing of it until a run. The id is returned so that a test can refer to the row.
    QUuid seedRow(const QUuid &user, const QString &title)
    {
        const QUuid id = QUuid::createUuid();
        const PgResult result = m_gateway->sql(
            QStringLiteral(
                "insert into books (id, user_id, title, quantity, date_added) values ($1, $2, $3, 1, now())"),
            {lower(id).toUtf8(), lower(user).toUtf8(), title.toUtf8()});
        if (!result.ok())
            qFatal("%s", qPrintable(result.message()));
        return id;
    }

    // One statement creates all the rows, which is far quicker than inserting them singly. The log
    // is cleared at the end, so sign-in requests are not part of a later count.
    void seedBooks(CloudTestMac &mac, int books)
    {
        const PgResult result = m_gateway->sql(
            QStringLiteral(
                "insert into books (id, user_id, title, quantity, tags, date_added) select gen_random_uuid(), "
                "$1, 'Book ' || n, 1, '{x}', now() from generate_series(1, %1) n")
                .arg(books),
            {lower(*mac.session().userID()).toUtf8()});
        QVERIFY2(result.ok(), qPrintable(result.message()));
        m_gateway->clearRequests();
    }

    // A row that is valid in every field, so a test can spoil exactly one and know what caused the
    // result. The date has six fraction digits and a numeric offset, so the reader has to cope
    // with more than milliseconds and a plain "Z".
    static QJsonObject rowJson(const QUuid &id, const QUuid &user, const QString &title)
    {
        return QJsonObject{{"id", lower(id)},
                           {"user_id", lower(user)},
                           {"title", title},
                           {"quantity", 1},
                           {"tags", QJsonArray{}},
                           {"on_wishlist", false},
                           {"date_added", "2026-12-26T20:46:07.697172+00:00"}};
    }

    TestPostgres m_postgres;
    std::unique_ptr<BackendGateway> m_gateway;
    std::vector<std::unique_ptr<CloudTestMac>> m_macs;
    // Kept for the whole class, because a data function builds cover paths from it and the test
    // must then sync as the same account.
    const QUuid m_fakeUser = QUuid::createUuid();
};

QTEST_MAIN(TestPersonalLibrarySyncService)
#include "tst_personallibrarysyncservice.moc"
