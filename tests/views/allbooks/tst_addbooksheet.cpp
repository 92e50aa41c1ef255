/*
 * Drives the add sheet and the quick-add field through simulated keys and clicks, then checks the
 * stored books or the arguments passed to a callback. Both widgets finish an add later, from the
 * event loop, so the tests press twice at once, look at the busy state and only then wait for the
 * result. A new fixture for each test or data row supplies the environment and the context that is
 * counted.
 */
#include "models/book.h"
#include "support/viewfixture.h"
#include "views/allbooks/addbooksheet.h"
#include "views/common/quickaddbookfield.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

using namespace tomekeeper;

// The Add Book sheet and the quick-add field: what they add, and that a second press adds nothing more.
class TestAddBookSheet : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Set before the fixture is built, so that standard paths looked up from here on lead to
        // test directories and not to the user's own.
        QStandardPaths::setTestModeEnabled(true);
        m_fixture = std::make_unique<ViewFixture>();
    }
    void cleanup() { m_fixture.reset(); }

    void addsCopies_data()
    {
        QTest::addColumn<bool>("owned");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("new title") << false << qint64(3);
        // The owned "Emma" starts with one copy, and the three added ones make four. A second add
        // would give seven.
        QTest::newRow("owned title") << true << qint64(4);
    }
    void addsCopies()
    {
        QFETCH(bool, owned);
        QFETCH(qint64, expected);
        if (owned)
            m_fixture->context().insert(std::make_unique<Book>(QStringLiteral("Emma")));
        AddBookSheet sheet(m_fixture->environment());
        QTest::keyClicks(sheet.titleField(), QStringLiteral("  Emma "));
        QTest::keyClicks(sheet.tagsField(), QStringLiteral("a, b"));
        sheet.copiesStepper()->setValue(3);
        QTest::keyClick(sheet.titleField(), Qt::Key_Return);
        // The second Return arrives before the event loop has run again, while the first add is
        // still pending, and must be ignored.
        QTest::keyClick(sheet.titleField(), Qt::Key_Return);
        // The sheet is never shown, so isVisibleTo asks whether the button would be visible if its
        // parent were. It is hidden while the add runs.
        QVERIFY(!sheet.addButton()->isVisibleTo(&sheet));
        QTRY_COMPARE(sheet.result(), int(QDialog::Accepted));
        const std::vector<Book *> books = m_fixture->context().fetch<Book>();
        QCOMPARE(books.size(), size_t(1));
        QCOMPARE(books.front()->title(), QStringLiteral("Emma"));
        QCOMPARE(books.front()->quantity(), expected);
        if (!owned)
            QCOMPARE(books.front()->tags(), QStringLiteral("a, b"));
    }

    void blankTitleAndPreview()
    {
        AddBookSheet sheet(m_fixture->environment());
        QVERIFY(sheet.copiesStepper()->minimum() == 1 && sheet.copiesStepper()->maximum() == 99);
        // Trimmed, this is two characters: enough to enable adding, too few for the preview line.
        QTest::keyClicks(sheet.titleField(), QStringLiteral("  Em  "));
        QVERIFY(sheet.addButton()->isEnabled());
        QVERIFY(!sheet.previewLabel()->isVisibleTo(&sheet));
        // The key lands after the trailing spaces, giving "Em  m" once trimmed. Those five
        // characters pass the preview's minimum.
        QTest::keyClicks(sheet.titleField(), QStringLiteral("m"));
        QCOMPARE(sheet.previewLabel()->text(),
                 QStringLiteral("No match found yet — the book will be added exactly as typed."));
        sheet.titleField()->setText(QStringLiteral(" \t "));
        QVERIFY(!sheet.addButton()->isEnabled());
        // Calling add directly goes round the disabled button, so the sheet itself has to refuse a
        // blank title. The short wait gives a wrongly queued add time to show up in the count.
        sheet.add();
        QTest::qWait(10);
        QCOMPARE(m_fixture->context().count<Book>(), 0);
        sheet.cancelButton()->click();
        QCOMPARE(sheet.result(), int(QDialog::Rejected));
    }

    void quickAddOnceTrimmed()
    {
        QStringList titles;
        bool absent = true;
        // The callback writes to titles and absent by reference, so both are declared before the
        // field and outlive it.
        QuickAddBookField field(QStringLiteral("Book title"),
                                [&](const QString &title, const std::optional<QString> &author,
                                    const std::optional<QString> &genre, const std::optional<QByteArray> &cover) {
                                    titles << title;
                                    // The flag stays false once any call brings an author, genre
                                    // or cover.
                                    absent = absent && !author && !genre && !cover;
                                });
        QVERIFY(!field.addButton()->isEnabled());
        QTest::keyClicks(field.textField(), QStringLiteral("  Two  words "));
        QTest::keyClick(field.textField(), Qt::Key_Return);
        // Return and the button are two routes to the same add. With the first still running, the
        // click must not put a second entry in titles.
        field.addButton()->click();
        QVERIFY(field.isAdding());
        QTRY_VERIFY(!field.isAdding());
        QCOMPARE(titles, QStringList{QStringLiteral("Two  words")});
        QVERIFY(absent);
        // After the add the field is empty but editable, ready for the next title, and the empty
        // text disables the button again.
        QCOMPARE(field.textField()->text(), QString());
        QVERIFY(field.textField()->isEnabled());
        QVERIFY(!field.addButton()->isEnabled());
    }

private:
    std::unique_ptr<ViewFixture> m_fixture;
};

QTEST_MAIN(TestAddBookSheet)
#include "tst_addbooksheet.moc"
