/*
 * Sets up what tests of a friend's library share: a store in memory, a cloud session whose backend
 * calls the test answers by hand, and builders for records. A test takes environment() for the
 * cloud edition or localEnvironment() for the one without a backend, and both work on the same
 * in-memory library. Records built here are inserted but not saved, so a test that needs a clean
 * context saves it itself.
 */
#pragma once

#include "models/borrowedbook.h"
#include "models/friendbook.h"
#include "models/friendlibrary.h"
#include "services/cloud/sharedloanstore.h"
#include "store/modelcontext.h"
#include "support/fakecloudsession.h"
#include "support/memorylibrary.h"
#include "support/viewfixture.h"
#include "views/common/viewenvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <memory>

namespace tomekeeper {

// A friend's library in an in-memory store under a fixed clock, with a cloud session over the scripted
// client (signed out until a test signs in) and a recording mail-draft opener.
struct FriendLibraryBed {
    // The two accounts are fixed so that rows and records made in different places refer to the
    // same people: me is the signed-in user, bo the friend who lends.
    static inline const QUuid me = QUuid::fromString(QStringLiteral("aaaaaaaa-0000-0000-0000-000000000001"));
    static inline const QUuid bo = QUuid::fromString(QStringLiteral("bbbbbbbb-0000-0000-0000-000000000002"));

    // Member order matters. The loan store is built on the cloud session, so cloud must come
    // before it; destruction then runs the other way round.
    MemoryLibrary library{QDateTime(QDate(2026, 5, 1), QTime(10, 0), QTimeZone::utc())};
    ViewFixture fixture;
    FakeCloudSession cloud;
    SharedLoanStore store{cloud.session()};
    QList<QUrl> drafts;

    FriendLibraryBed()
    {
        // Replaces the cover fetch with one that does nothing, so loading loans sets off no cover
        // requests.
        store.setCoverFetchForTesting([](const std::vector<BorrowedBook *> &) {});
    }

    ModelContext &context() { return library.context(); }
    ViewEnvironment environment()
    {
        // Filled by position. The session and loan store come from this bed's scripted cloud, the
        // library from its in-memory store, and the rest from the fixture.
        return {library.context(),       fixture.preferences(),
                cloud.session(),         store,
                fixture.updateChecker(), fixture.reminders(),
                fixture.lending(),       fixture.scrollState(),
                fixture.covers(),        nullptr};
    }
    // The same without a backend client: the edition that keeps everything on this computer.
    ViewEnvironment localEnvironment()
    {
        return {library.context(),       fixture.preferences(),
                fixture.cloudSession(),  fixture.sharedLoanStore(),
                fixture.updateChecker(), fixture.reminders(),
                fixture.lending(),       fixture.scrollState(),
                fixture.covers(),        nullptr};
    }
    auto draftRecorder()
    {
        // The returned function captures this bed, so it must not be called after the bed is gone.
        return [this](const QUrl &url) { drafts.append(url); };
    }
    bool signIn() { return cloud.signIn(me, library.context()); }
    // Signs in and loads these borrow requests as the ones the user sent.
    bool loadSentRequests(const QJsonArray &rows)
    {
        if (!signIn())
            return false;
        // Set by the refresh callback, which runs only when the refresh has its answers; the loop
        // below supplies them.
        bool done = false;
        cloud.session().refreshBorrowRequests([&done] { done = true; });
        FakeBackendClient &client = cloud.client();
        // Answers at most one call per round, then scans afresh, because an answer changes what is
        // pending and the old indexes no longer hold. Ten rounds bound the loop, and a refresh
        // that never finishes makes the method return false.
        for (int step = 0; step < 10 && !done; ++step) {
            for (qsizetype i = 0; i < client.pendingCount(); ++i) {
                const QString target = client.pendingCall(i).target;
                if (target.startsWith(QLatin1String("/rest/v1/borrow_requests")) ||
                    target.startsWith(QLatin1String("/rest/v1/shared_loans"))) {
                    // Borrow requests get the given rows, while shared loans get an empty list, so
                    // the user has requests but no loans.
                    client.answerJson(
                        i, QJsonDocument(target.contains(QLatin1String("borrow_requests")) ? rows : QJsonArray())
                               .toJson());
                    break;
                }
            }
        }
        return done;
    }
    static QJsonObject sentRequest(const QString &title, const QString &status = QStringLiteral("pending"))
    {
        // The id is new on each call, so several requests for one title stay distinct. The
        // creation time is one day before the bed's clock.
        return {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                {"lender_id", bo.toString(QUuid::WithoutBraces)},
                {"requester_id", me.toString(QUuid::WithoutBraces)},
                {"requester_name", "Ann"},
                {"book_title", title},
                {"status", status},
                {"created_at", "2026-04-30T10:00:00.000Z"}};
    }

    FriendLibrary *friendLibrary(const QString &name, const std::optional<QString> &email = {},
                                 const std::optional<QUuid> &cloudUserID = {})
    {
        // The context takes ownership and returns a plain pointer, valid as long as the record is
        // in the store. Without an e-mail or account id the library is purely local.
        return context().insert(
            std::make_unique<FriendLibrary>(QUuid::createUuid(), name, email, QDateTime(QDate(2026, 4, 2), QTime(9, 0)),
                                            QDateTime(QDate(2026, 4, 3), QTime(9, 0)), cloudUserID));
    }
    FriendBook *friendBook(FriendLibrary *owner, const QString &title, const std::optional<QString> &author = {},
                           bool wasAvailable = true)
    {
        FriendBook *book = context().insert(std::make_unique<FriendBook>(title, author, wasAvailable));
        // The library is linked after insertion, when the book already belongs to the context.
        book->setLibrary(owner);
        return book;
    }
    BorrowedBook *borrowed(const QString &title, const QString &owner, bool returned = false)
    {
        // Borrowed on 10 April and, if returned, given back on the 20th; without a return date the
        // loan counts as open.
        return context().insert(std::make_unique<BorrowedBook>(
            title, std::nullopt, owner, QDateTime(QDate(2026, 4, 10), QTime(9, 0)),
            returned ? std::optional(QDateTime(QDate(2026, 4, 20), QTime(9, 0))) : std::nullopt));
    }
};

} // namespace tomekeeper
