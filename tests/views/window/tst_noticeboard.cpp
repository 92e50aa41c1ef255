/*
 * Feeds NoticeBoard notifications and direct calls, then checks the text, the look and which
 * notice is current as time passes. Most of the timing runs on ManualClock, put in through
 * setSchedulerForTesting, so seconds pass at once and limits can be tested to the millisecond; the
 * last test uses real timers. Several notices can be held together while current() gives the one
 * of highest rank. In each timed test the clock is declared before the board, because the
 * scheduler keeps a pointer to it.
 */
#include "services/cloud/cloudsession.h"
#include "views/window/noticeboard.h"

#include <QSignalSpy>
#include <QtTest>

#include <map>

using namespace tomekeeper;
using Kind = NoticeBoard::Kind;
using namespace std::chrono_literals;

namespace {
// A clock the test moves by hand; callbacks run when their moment is reached, in order.
class ManualClock {
public:
    // The returned function captures this, so the clock must outlive any use of it. A callback is
    // filed under its absolute due time: a delay of 5 s asked for at 2 s is stored at 7 s.
    NoticeBoard::Scheduler scheduler()
    {
        return [this](std::chrono::milliseconds delay, std::function<void()> callback) {
            m_pending.emplace(m_now + delay, std::move(callback));
        };
    }
    // The time is set to each callback's own due time before it runs, so a timer started inside a
    // callback counts from that moment and can still fall due in the same advance. The entry is
    // taken out of the map first, which lets the callback add new ones freely.
    void advance(std::chrono::milliseconds by)
    {
        const auto until = m_now + by;
        while (!m_pending.empty() && m_pending.begin()->first <= until) {
            auto due = m_pending.extract(m_pending.begin());
            m_now = due.key();
            due.mapped()();
        }
        // Covers the rest of the interval after the last callback due, or the whole of it when
        // none was.
        m_now = until;
    }

private:
    std::chrono::milliseconds m_now{0};
    // A multimap allows several callbacks at the same moment and keeps those in the order they
    // were added.
    std::multimap<std::chrono::milliseconds, std::function<void()>> m_pending;
};

QVariantMap info(std::initializer_list<std::pair<const char *, QVariant>> entries)
{
    QVariantMap map;
    for (const auto &[key, value] : entries)
        map.insert(QLatin1String(key), value);
    return map;
}
} // namespace

// The window's notices: their texts, their timers and which one shows.
class TestNoticeBoard : public QObject {
    Q_OBJECT

private slots:
    void texts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariantMap>("userInfo");
        QTest::addColumn<QString>("text");
        QTest::newRow("sent") << "quilloryBorrowRequestSent" << info({{"bookTitle", "Emma"}})
                              << QStringLiteral("Requested \u201CEmma\u201D");
        // A sent request without a title falls back to "book", while the two other notices fall
        // back to "a book".
        QTest::newRow("sent without title")
            << "quilloryBorrowRequestSent" << QVariantMap() << QStringLiteral("Requested \u201Cbook\u201D");
        // QVariant could turn 42 into the text "42"; the expected fallback shows that a value of
        // another type counts as missing.
        QTest::newRow("sent with a number for a title")
            << "quilloryBorrowRequestSent" << info({{"bookTitle", 42}}) << QStringLiteral("Requested \u201Cbook\u201D");
        QTest::newRow("return") << "quilloryReturnRequested" << info({{"bookTitle", "Dune"}, {"ownerName", "Ben"}})
                                << QStringLiteral("Ben asked for \u201CDune\u201D back");
        QTest::newRow("return without keys") << "quilloryReturnRequested" << QVariantMap()
                                             << QStringLiteral("Your friend asked for \u201Ca book\u201D back");
        // QVariant can convert a list of one string to a string, so this row would read "Ben" if
        // the name were merely converted. The valid title beside it is still used.
        QTest::newRow("return with a list for a name")
            << "quilloryReturnRequested" << info({{"bookTitle", "Dune"}, {"ownerName", QStringList{"Ben"}}})
            << QStringLiteral("Your friend asked for \u201CDune\u201D back");
        QTest::newRow("borrowed") << "quilloryBookBorrowed" << info({{"bookTitle", "Kindred"}, {"borrowerName", "Ann"}})
                                  << QStringLiteral("Ann borrowed \u201CKindred\u201D \u2014 moved to Lent Out");
        QTest::newRow("borrowed without keys")
            << "quilloryBookBorrowed" << QVariantMap()
            << QStringLiteral("A friend borrowed \u201Ca book\u201D \u2014 moved to Lent Out");
        // The fallback is for a missing or wrongly typed value, not for an empty string.
        QTest::newRow("an empty title is still a title")
            << "quilloryBookBorrowed" << info({{"bookTitle", ""}, {"borrowerName", "Ann"}})
            << QStringLiteral("Ann borrowed \u201C\u201D \u2014 moved to Lent Out");
    }
    void texts()
    {
        QFETCH(QString, name);
        QFETCH(QVariantMap, userInfo);
        QFETCH(QString, text);
        ManualClock clock;
        // An empty refresh function is passed, so the rows for a sent request also cover a board
        // with nothing to refresh.
        NoticeBoard board({});
        board.setSchedulerForTesting(clock.scheduler());
        board.receive(name, userInfo);
        QVERIFY(board.current());
        QCOMPARE(board.current()->text, text);
    }

    void otherNotificationsAreIgnored()
    {
        NoticeBoard board({});
        QSignalSpy changed(&board, &NoticeBoard::changed);
        board.receive(QStringLiteral("somethingElse"), info({{"bookTitle", "Dune"}}));
        QVERIFY(!board.current());
        // An unknown name must not even emit changed(), since nothing on the board differs.
        QCOMPARE(changed.count(), 0);
    }

    void eachNoticeHasItsLook()
    {
        QCOMPARE(NoticeBoard::look(Kind::ReturnRequested).symbol, QStringLiteral("exclamationmark.circle.fill"));
        QCOMPARE(NoticeBoard::look(Kind::ReturnRequested).text, QColor(Qt::white));
        QCOMPARE(NoticeBoard::look(Kind::BookBorrowed).symbol, QStringLiteral("books.vertical.fill"));
        QCOMPARE(NoticeBoard::look(Kind::BorrowRequestSent).symbol, QStringLiteral("checkmark.circle.fill"));
        // QColor stores alpha in limited steps, so the value read back is compared with a
        // tolerance.
        QVERIFY(qAbs(NoticeBoard::look(Kind::BorrowRequestSent).background.alphaF() - 0.94) < 0.001);
        QVERIFY(qAbs(NoticeBoard::look(Kind::BookBorrowed).background.alphaF() - 0.96) < 0.001);
    }

    void higherRankHidesLowerUntilItClears()
    {
        ManualClock clock;
        NoticeBoard board({});
        board.setSchedulerForTesting(clock.scheduler());
        // The borrowed notice starts at 0 s and the return request at 1 s; each lasts 5 s, so they
        // end at 5 s and 6 s.
        board.bookBorrowed(info({{"bookTitle", "Kindred"}}));
        clock.advance(1s);
        board.returnRequested(info({{"bookTitle", "Dune"}}));
        QCOMPARE(board.current()->kind, Kind::ReturnRequested);
        QVERIFY(board.notice(Kind::BookBorrowed));
        // The borrowed notice runs out while hidden, at 5 s...
        clock.advance(4s);
        QVERIFY(!board.notice(Kind::BookBorrowed));
        QCOMPARE(board.current()->kind, Kind::ReturnRequested);
        // ... so when the return request clears at 6 s nothing is left.
        clock.advance(1s);
        QVERIFY(!board.current());
    }

    void lowerRankShowsAgainWhileItsTimeRuns()
    {
        ManualClock clock;
        NoticeBoard board({});
        board.setSchedulerForTesting(clock.scheduler());
        // Here the higher rank comes first: it ends at 5 s, and the borrowed notice, started at 2
        // s, is uncovered then and ends at 7 s.
        board.returnRequested({});
        clock.advance(2s);
        board.bookBorrowed({});
        QCOMPARE(board.current()->kind, Kind::ReturnRequested);
        clock.advance(3s);
        QCOMPARE(board.current()->kind, Kind::BookBorrowed);
        clock.advance(2s);
        QVERIFY(!board.current());
    }

    void firstTimerClearsWhateverTheNoticeHolds()
    {
        ManualClock clock;
        NoticeBoard board({});
        board.setSchedulerForTesting(clock.scheduler());
        board.returnRequested(info({{"bookTitle", "Dune"}}));
        clock.advance(2s);
        // Replaces the text but does not extend the time. The timer from 0 s still clears the
        // notice at 5 s, although this call came at 2 s.
        board.returnRequested(info({{"bookTitle", "Emma"}}));
        QCOMPARE(board.current()->text, QStringLiteral("Your friend asked for \u201CEmma\u201D back"));
        clock.advance(3s);
        QVERIFY(!board.current());
        // The second timer finds nothing to clear and changes nothing.
        QSignalSpy changed(&board, &NoticeBoard::changed);
        clock.advance(2s);
        QCOMPARE(changed.count(), 0);
    }

    void sentRequestStaysThroughTheRefreshThenThreeSeconds()
    {
        ManualClock clock;
        std::function<void()> finishRefresh;
        int refreshes = 0;
        // The refresh keeps its completion callback instead of calling it, so the test decides
        // when the refresh ends.
        NoticeBoard board([&](std::function<void()> done) {
            ++refreshes;
            finishRefresh = std::move(done);
        });
        board.setSchedulerForTesting(clock.scheduler());
        board.borrowRequestSent(info({{"bookTitle", "Emma"}}));
        QCOMPARE(refreshes, 1);
        // Well past the three seconds: the countdown must not start before the refresh has ended.
        clock.advance(10s);
        QVERIFY(board.current());
        finishRefresh();
        // One millisecond short of the limit, so this and the next step fix the lifetime at
        // exactly 3 s after finishRefresh().
        clock.advance(2999ms);
        QVERIFY(board.current());
        clock.advance(1ms);
        QVERIFY(!board.current());
    }

    void failedAutomaticSaveIsToldOnceUntilASaveSucceeds()
    {
        ManualClock clock;
        NoticeBoard board({});
        board.setSchedulerForTesting(clock.scheduler());
        QSignalSpy changed(&board, &NoticeBoard::changed);
        board.automaticSaveFailed(QStringLiteral("database or disk is full"));
        QCOMPARE(board.current()->kind, Kind::SaveFailed);
        QCOMPARE(board.current()->text, QStringLiteral("Your changes could not be saved: database or disk is full. "
                                                       "They are kept, and saving is tried again."));
        // The retries that fail again tell nothing new, and no timer clears it.
        board.automaticSaveFailed(QStringLiteral("disk I/O error"));
        clock.advance(1h);
        // One signal for two failures and an hour of waiting; the first reason also stays in the
        // text.
        QCOMPARE(changed.count(), 1);
        QVERIFY(board.current()->text.contains(QLatin1String("disk is full")));
        // A short notice shows over it for its time, then it is back.
        board.returnRequested({});
        QCOMPARE(board.current()->kind, Kind::ReturnRequested);
        // Using the board's own constant moves the clock exactly to the moment the return request
        // ends.
        clock.advance(NoticeBoard::returnRequestedLifetime);
        QCOMPARE(board.current()->kind, Kind::SaveFailed);
        board.saveSucceeded();
        QVERIFY(!board.current());
        // Forgets the signals so far, so the count shows that a success with no failure standing
        // changes nothing.
        changed.clear();
        board.saveSucceeded();
        QCOMPARE(changed.count(), 0);
        // A reason that ends its own sentence is not given a second full stop.
        QCOMPARE(NoticeBoard::saveFailedText(QStringLiteral("The library is closed.")),
                 QStringLiteral("Your changes could not be saved: The library is closed. "
                                "They are kept, and saving is tried again."));
        QCOMPARE(NoticeBoard::look(Kind::SaveFailed).symbol, QStringLiteral("exclamationmark.triangle.fill"));
    }

    void realTimersRun()
    {
        NoticeBoard board({});
        board.bookBorrowed({});
        QVERIFY(board.current());
        // No scheduler is put in here, so the 5 s pass in real time. The limit of 7 s leaves room
        // for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(!board.current(), 7000);
    }
};

// No widget is made here, so a QCoreApplication is enough; its event loop drives the real timers.
QTEST_GUILESS_MAIN(TestNoticeBoard)
#include "tst_noticeboard.moc"
