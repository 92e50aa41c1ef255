/*
 * Pins down how JSON rows turn into SharedLoan, BorrowRequest and FriendInvitation values and
 * back. The row builders supply a complete valid row and the refusal tests alter one column of it,
 * so a refusal can be put down to that column. Reading gives an empty optional for a bad row, and
 * the list readers give up the whole list for one such row. Writing has a single form, upper-case
 * ids and UTC dates with milliseconds, so the round trips compare written objects or start from a
 * row already in that form.
 */
#include "services/cloud/backendrow.h"
#include "services/cloud/borrowrequest.h"
#include "services/cloud/friendinvitationservice.h"
#include "services/cloud/sharedloan.h"

#include <QJsonDocument>
#include <QtTest>

using namespace tomekeeper;

namespace {

// Built afresh on each call, so a test may alter its copy. The row mixes awkward but acceptable
// input: null optional columns, returned_at missing altogether, a title with outer spaces, markup
// in a name, date fractions of zero, one, three and six digits, and a column the reader does not
// know.
QJsonObject loanRow()
{
    return QJsonDocument::fromJson(R"({
        "id": "6f1c2b3a-0000-4000-8000-000000000001",
        "borrow_request_id": null,
        "owner_id": "6f1c2b3a-0000-4000-8000-00000000000a",
        "borrower_id": "6f1c2b3a-0000-4000-8000-00000000000b",
        "owner_local_book_id": "6f1c2b3a-0000-4000-8000-0000000000b1",
        "owner_local_loan_id": "6f1c2b3a-0000-4000-8000-0000000000c1",
        "title": " Dune ",
        "author": null,
        "owner_name": "Ann",
        "borrower_name": "<b>Bo</b>",
        "checkout_date": "2024-03-01T10:00:00.123456+00:00",
        "due_date": "2024-04-01T10:00:00Z",
        "status": "return_requested",
        "return_requested_at": null,
        "created_at": "2024-03-01T10:00:00.5+00:00",
        "updated_at": "2024-03-02T10:00:00.000Z",
        "extra_column": 7
    })")
        .object();
}

// requester_email is missing while responded_at is null, so both forms of absence are read.
QJsonObject requestRow()
{
    return QJsonDocument::fromJson(R"({
        "id": "6f1c2b3a-0000-4000-8000-000000000002",
        "lender_id": "6f1c2b3a-0000-4000-8000-00000000000a",
        "requester_id": "6f1c2b3a-0000-4000-8000-00000000000b",
        "requester_name": "Bo",
        "book_title": "The Hobbit",
        "status": "Pending",
        "created_at": "2024-03-01T10:00:00+02:00",
        "responded_at": null
    })")
        .object();
}

} // namespace

// The backend rows as the client reads and writes them: strictly, every row or none.
class TestSharedLoan : public QObject {
    Q_OBJECT

private slots:
    void readsARowAsSent()
    {
        const std::optional<SharedLoan> loan = SharedLoan::fromJson(loanRow());
        QVERIFY(loan);
        // QUuid compares by value, so upper-case text here matches the lower-case id of the row.
        QCOMPARE(loan->id, QUuid::fromString(QStringLiteral("6F1C2B3A-0000-4000-8000-000000000001")));
        QVERIFY(!loan->borrowRequestID);
        QVERIFY(!loan->author);
        // The title comes through with its outer spaces and the name below with its markup,
        // neither trimmed nor escaped. Code that matches or displays them has to deal with that
        // itself.
        QCOMPARE(loan->title, QStringLiteral(" Dune "));
        QCOMPARE(loan->borrowerName, QStringLiteral("<b>Bo</b>"));
        QCOMPARE(loan->status, SharedLoanStatus::ReturnRequested);
        // QDateTime holds milliseconds, so .123456 is cut to 123 ms. The single digit of .5 in
        // created_at means 500 ms, not 5.
        QCOMPARE(loan->checkoutDate, QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0, 123), QTimeZone::utc()));
        QCOMPARE(loan->createdAt, QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0, 500), QTimeZone::utc()));
        QCOMPARE(loan->dueDate, std::optional(QDateTime(QDate(2024, 4, 1), QTime(10, 0), QTimeZone::utc())));
        // This column is null in the row and returned_at is missing from it; both read as absent.
        QVERIFY(!loan->returnRequestedAt);
        QVERIFY(!loan->returnedAt);
    }

    // Loan status is matched exactly, without case folding or trimming. A required timestamp is
    // refused when it lacks the time or the seconds, or has a space in place of the T.
    void refusesABadRow_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("status in capitals") << "status" << QJsonValue(QStringLiteral("Return_Requested"));
        QTest::newRow("status upper") << "status" << QJsonValue(QStringLiteral("ACTIVE"));
        QTest::newRow("status empty") << "status" << QJsonValue(QStringLiteral(""));
        QTest::newRow("status spaced") << "status" << QJsonValue(QStringLiteral(" active"));
        QTest::newRow("bare date") << "checkout_date" << QJsonValue(QStringLiteral("2024-03-05"));
        QTest::newRow("no seconds") << "checkout_date" << QJsonValue(QStringLiteral("2024-03-05T10:00"));
        QTest::newRow("space for T") << "updated_at" << QJsonValue(QStringLiteral("2024-03-05 10:00:00+00"));
        // An optional column may be null or absent, but text that does not parse fails the row
        // instead of passing for no date.
        QTest::newRow("optional bare date") << "due_date" << QJsonValue(QStringLiteral("2024-03-05"));
        QTest::newRow("null owner name") << "owner_name" << QJsonValue(QJsonValue::Null);
        // Undefined stands for a missing key: the test removes the column when it meets this
        // value.
        QTest::newRow("missing title") << "title" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("numeric title") << "title" << QJsonValue(12);
        QTest::newRow("bad id") << "id" << QJsonValue(QStringLiteral("not-a-uuid"));
        // QUuid::fromString accepts braces, so a reader relying on that call alone would let this
        // row through.
        QTest::newRow("braced id") << "owner_id"
                                   << QJsonValue(QStringLiteral("{6f1c2b3a-0000-4000-8000-00000000000a}"));
        QTest::newRow("bad request id") << "borrow_request_id" << QJsonValue(QStringLiteral("x"));
        QTest::newRow("null status") << "status" << QJsonValue(QJsonValue::Null);
    }
    void refusesABadRow()
    {
        QFETCH(QString, column);
        QFETCH(QJsonValue, value);
        QJsonObject row = loanRow();
        if (value.isUndefined())
            row.remove(column);
        else
            row.insert(column, value);
        QVERIFY(!SharedLoan::fromJson(row));
        // One bad row fails the whole list.
        QVERIFY(!SharedLoan::listFromJson(QJsonArray{loanRow(), row}));
    }

    void readsTheFourStatuses_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<SharedLoanStatus>("status");
        QTest::newRow("active") << "active" << SharedLoanStatus::Active;
        QTest::newRow("return_requested") << "return_requested" << SharedLoanStatus::ReturnRequested;
        QTest::newRow("returned") << "returned" << SharedLoanStatus::Returned;
        QTest::newRow("cancelled") << "cancelled" << SharedLoanStatus::Cancelled;
    }
    void readsTheFourStatuses()
    {
        QFETCH(QString, raw);
        QFETCH(SharedLoanStatus, status);
        QJsonObject row = loanRow();
        row.insert(QStringLiteral("status"), raw);
        QCOMPARE(SharedLoan::fromJson(row)->status, status);
        // The same table checks the way back: a status must be written as the text it was read
        // from.
        QCOMPARE(SharedLoanStatusText::rawValue(status), raw);
    }

    void writesWhatItReadsLeavingAbsentFieldsOut()
    {
        const SharedLoan loan = *SharedLoan::fromJson(loanRow());
        const QJsonObject written = loan.toJson();
        // In the source row three of these are null, returned_at is missing and extra_column is
        // unknown to the reader. None may come out, not even as null.
        for (const char *key : {"borrow_request_id", "author", "return_requested_at", "returned_at", "extra_column"})
            QVERIFY2(!written.contains(QLatin1String(key)), key);
        QCOMPARE(written.value(QStringLiteral("id")).toString(),
                 QStringLiteral("6F1C2B3A-0000-4000-8000-000000000001"));
        // The microseconds are already gone after reading, and the +00:00 offset is written as Z.
        QCOMPARE(written.value(QStringLiteral("checkout_date")).toString(), QStringLiteral("2024-03-01T10:00:00.123Z"));
        const std::optional<SharedLoan> again = SharedLoan::fromJson(written);
        QVERIFY(again);
        // Compared with the first written form and not with loanRow(), because the first pass
        // changes the case of ids and the form of dates. From then on another round changes
        // nothing.
        QCOMPARE(again->toJson(), written);
    }

    void readsAnEmptyListAndKeepsTheOrder()
    {
        // An empty array gives a set optional holding an empty list, which keeps "no loans" apart
        // from "could not be read".
        QCOMPARE(SharedLoan::listFromJson({})->size(), 0);
        QJsonObject second = loanRow();
        second.insert(QStringLiteral("id"), QStringLiteral("6f1c2b3a-0000-4000-8000-000000000009"));
        const auto loans = SharedLoan::listFromJson({loanRow(), second});
        QCOMPARE(loans->size(), 2);
        QCOMPARE(loans->at(1).id, QUuid::fromString(QStringLiteral("6f1c2b3a-0000-4000-8000-000000000009")));
        // An element that is not an object fails the list just as a bad row does.
        QVERIFY(!SharedLoan::listFromJson({loanRow(), 3}));
    }

    void datesWithAndWithoutFractionsAreOneInstant()
    {
        // Noon at +02:00 is 10:00 UTC, so both texts name the same instant although offset and
        // fraction differ.
        QCOMPARE(readWireDate(QStringLiteral("2024-03-05T10:00:00Z")),
                 readWireDate(QStringLiteral("2024-03-05T12:00:00.000+02:00")));
        // Writing converts to UTC and prints the milliseconds even when they are zero: noon at an
        // offset of 7200 seconds goes out as 10:00:00.000Z.
        QCOMPARE(wireDate(QDateTime(QDate(2024, 3, 5), QTime(12, 0), QTimeZone(7200))),
                 QStringLiteral("2024-03-05T10:00:00.000Z"));
    }

    void readsARequestWithAnyStatusText()
    {
        const std::optional<BorrowRequest> request = BorrowRequest::fromJson(requestRow());
        QVERIFY(request);
        // Unlike a loan's status, a request's stays the text that was sent, capital included,
        // instead of being matched to an enum.
        QCOMPARE(request->status, QStringLiteral("Pending"));
        QVERIFY(!request->requesterEmail);
        // The row says 10:00 at +02:00, which is 08:00 UTC.
        QCOMPARE(request->createdAt, QDateTime(QDate(2024, 3, 1), QTime(8, 0), QTimeZone::utc()));
        QVERIFY(!request->toJson().contains(QStringLiteral("requester_email")));
        QCOMPARE(BorrowRequest::fromJson(request->toJson())->toJson(), request->toJson());
    }

    // Covers four required columns, not just the name: losing one fails the row and a list that
    // holds it.
    void refusesARequestWithoutItsName_data()
    {
        QTest::addColumn<QString>("column");
        QTest::newRow("requester_name") << "requester_name";
        QTest::newRow("book_title") << "book_title";
        QTest::newRow("status") << "status";
        QTest::newRow("created_at") << "created_at";
    }
    void refusesARequestWithoutItsName()
    {
        QFETCH(QString, column);
        QJsonObject row = requestRow();
        row.remove(column);
        QVERIFY(!BorrowRequest::fromJson(row));
        QVERIFY(!BorrowRequest::listFromJson({requestRow(), row}));
    }

    void writesAnInvitationAsItReadsIt_data()
    {
        QTest::addColumn<QString>("respondedAt"); // empty for none
        QTest::newRow("pending") << QString();
        QTest::newRow("answered") << QStringLiteral("2024-03-02T10:00:00.000Z");
    }
    void writesAnInvitationAsItReadsIt()
    {
        QFETCH(QString, respondedAt);
        // Ids as the client writes them.
        QJsonObject row{{"id", "6F1C2B3A-0000-4000-8000-000000000003"},
                        {"sender_id", "6F1C2B3A-0000-4000-8000-00000000000A"},
                        {"recipient_id", "6F1C2B3A-0000-4000-8000-00000000000B"},
                        {"sender_name", "Ann"},
                        {"sender_email", "ann@x.org"},
                        {"recipient_name", "Bo"},
                        {"recipient_email", "bo@x.org"},
                        {"status", "pending"},
                        {"created_at", "2024-03-01T10:00:00.000Z"}};
        // A pending invitation has no such key at all. A null here would make the comparison below
        // fail, since an absent answer is left out on writing.
        if (!respondedAt.isEmpty())
            row.insert(QStringLiteral("responded_at"), respondedAt);
        const std::optional<FriendInvitation> invitation = FriendInvitation::fromJson(row);
        QVERIFY(invitation);
        // Input and output can be compared directly, unlike in the loan test, because this row
        // already has upper-case ids and dates ending in .000Z.
        QCOMPARE(invitation->toJson(), row);
        QCOMPARE(FriendInvitation::fromJson(invitation->toJson()), invitation);
    }
};

QTEST_GUILESS_MAIN(TestSharedLoan)
#include "tst_sharedloan.moc"
