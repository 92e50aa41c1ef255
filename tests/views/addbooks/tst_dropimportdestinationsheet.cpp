/*
 * Drives the sheet and the import behind it together and checks both directions: what the sheet
 * shows from the import, and what clicks, keys and typing write back into it. The tests first call
 * drop(), because the sheet is about a pending list and the import has none until a file is handed
 * to it. Where only the contents matter the sheet stands on the stack. Where closing matters it
 * comes from open() and is watched through a QPointer, since it then deletes itself. Storing can
 * be cut into slices of one book, which lets a test look at the sheet halfway.
 */
#include "buildconfig.h"
#include "models/book.h"
#include "models/friendlibrary.h"
#include "platform/desktop/preferences.h"
#include "support/viewfixture.h"
#include "views/addbooks/booklistdropimport.h"
#include "views/addbooks/dropimportdestinationsheet.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace tomekeeper;

// The "Add These Books" sheet: what it shows for the pending list and that every choice reaches the import.
class TestDropImportDestinationSheet : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this before each data row, not just once per function, so the books or friend
    // libraries one row stores are not there for the next.
    void init()
    {
        // Set before the fixture is built, so that a path looked up through QStandardPaths already
        // leads to the test locations and not to the user's own files.
        QStandardPaths::setTestModeEnabled(true);
        m_fixture = std::make_unique<ViewFixture>();
        m_import = std::make_unique<BookListDropImport>(m_fixture->context());
    }
    void cleanup()
    {
        // The import was built from the fixture's context, so it goes first, in the reverse order
        // of init().
        m_import.reset();
        m_fixture.reset();
    }

    void showsThePendingList_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("addButton");
        // The two rows cover singular and plural in both header and button. The newline at the end
        // does not count as a further book: "Emma\n" is one.
        QTest::newRow("one") << QByteArray("Emma\n") << QStringLiteral("Found 1 book in “list.txt”.")
                             << QStringLiteral("Add 1 Book");
        QTest::newRow("two") << QByteArray("Emma\nDune\n") << QStringLiteral("Found 2 books in “list.txt”.")
                             << QStringLiteral("Add 2 Books");
    }
    void showsThePendingList()
    {
        QFETCH(QByteArray, list);
        QFETCH(QString, header);
        QFETCH(QString, addButton);
        drop(list);
        DropImportDestinationSheet sheet(*m_import, m_fixture->preferences());
        sheet.show();
        QCOMPARE(sheet.findChild<QLabel *>(QStringLiteral("dropImportHeader"))->text(), header);
        QCOMPARE(sheet.addButton()->text(), addButton);
        QCOMPARE(sheet.addButton()->accessibleName(), addButton);
        QVERIFY(sheet.addButton()->isDefault());
        QVERIFY(sheet.destinationCard(ImportDestination::Mine)->isChecked());
        // The friend card exists only in the cloud edition, so the expected value comes from the
        // build and the test holds for either edition.
        QCOMPARE(sheet.destinationCard(ImportDestination::Friend) != nullptr, buildconfig::cloudEdition);
        QVERIFY(!sheet.friendSection()->isVisible());
        QCOMPARE(sheet.width(), 440);
        // Walks all child widgets instead of a fixed list, so a button, combo box or line edit
        // added later without an accessible name or object name fails here. The message is its
        // class name.
        for (QWidget *control : sheet.findChildren<QWidget *>()) {
            if (qobject_cast<QAbstractButton *>(control) || qobject_cast<QComboBox *>(control) ||
                qobject_cast<QLineEdit *>(control))
                QVERIFY2(!control->accessibleName().isEmpty() && !control->objectName().isEmpty(),
                         control->metaObject()->className());
        }
    }

    // Compares nothing: it saves pictures for a person to look at, and is skipped unless the
    // variable names a folder for them.
    void grabBothStyles()
    {
        const QString out = qEnvironmentVariable("QUILLORY_GRAB_DIR");
        if (out.isEmpty())
            QSKIP("Set QUILLORY_GRAB_DIR to look at the sheet.");
        drop(QByteArray("Emma\nDune\n"));
        for (const QString &style : {QStringLiteral("stainedGlass"), QStringLiteral("classic")}) {
            // Stored before the sheet is constructed, so the sheet is built in the style its file
            // is named after.
            m_fixture->preferences().setValue(Preferences::appearanceStyleKey, style);
            DropImportDestinationSheet sheet(*m_import, m_fixture->preferences());
            sheet.show();
            QTest::qWait(50);
            QVERIFY(sheet.grab().save(out + QStringLiteral("/dropimport-") + style + QStringLiteral(".png")));
        }
        // Halfway through storing the list.
        m_import->setUnitsPerSliceForTesting(1);
        DropImportDestinationSheet sheet(*m_import, m_fixture->preferences());
        sheet.show();
        // The click stores one of the two books and leaves the other for a later turn of the event
        // loop. Waiting between here and the grab would let the import finish and the sheet close.
        sheet.addButton()->click();
        QVERIFY(sheet.grab().save(out + QStringLiteral("/dropimport-storing.png")));
    }

    void friendSection_data()
    {
        QTest::addColumn<QStringList>("friends");
        QTest::addColumn<QStringList>("pickerItems");
        QTest::newRow("no friend libraries") << QStringList() << QStringList();
        // Inserted as zed, Mira, anna and expected as anna, Mira, zed, so the order ignores case;
        // by character code the capital M would come first. The entry for a new friend stays last.
        QTest::newRow("friend libraries")
            << QStringList{"zed", "Mira", "anna"} << QStringList{"anna", "Mira", "zed", "New Friend..."};
    }
    void friendSection()
    {
        QFETCH(QStringList, friends);
        QFETCH(QStringList, pickerItems);
        for (const QString &name : friends)
            m_fixture->context().insert(std::make_unique<FriendLibrary>(QUuid::createUuid(), name));
        drop("Emma\n");
        DropImportDestinationSheet sheet(*m_import, m_fixture->preferences());
        sheet.show();
        // Set on the import and not by clicking the card, so the test also runs in an edition
        // without that card, and shows that the sheet follows a change it did not make itself.
        m_import->setDropImportDestination(ImportDestination::Friend);
        QVERIFY(!sheet.destinationCard(ImportDestination::Mine)->isChecked());
        QVERIFY(sheet.friendSection()->isVisible());
        QCOMPARE(sheet.friendPicker()->isVisible(), !friends.isEmpty());
        QStringList listed;
        for (int i = 0; i < sheet.friendPicker()->count(); ++i)
            listed << sheet.friendPicker()->itemText(i);
        // Without friend libraries the picker is hidden, so what it lists is left unchecked. With
        // some, the first is already chosen and Add is available at once.
        if (!friends.isEmpty()) {
            QCOMPARE(listed, pickerItems);
            QCOMPARE(sheet.friendPicker()->currentText(), pickerItems.front());
            QVERIFY(!sheet.friendNameField()->isVisible());
            QVERIFY(sheet.addButton()->isEnabled());
            choose(sheet, QStringLiteral("New Friend..."));
            QCOMPARE(m_import->dropImportFriendID(), std::optional<QUuid>());
        }
        // Both rows meet here: the new friend fields show straight away without libraries, or once
        // the last picker entry is chosen. The empty name holds Add back.
        QVERIFY(sheet.friendNameField()->isVisible());
        QVERIFY(sheet.friendEmailField()->isVisible());
        QVERIFY(!sheet.addButton()->isEnabled());

        QTest::keyClicks(sheet.friendNameField(), QStringLiteral(" Bea "));
        // The import gets the name as typed, spaces included; trimming is not the sheet's job.
        QCOMPARE(m_import->dropImportFriendName(), QStringLiteral(" Bea "));
        QVERIFY(sheet.addButton()->isEnabled());
        if (!friends.isEmpty()) {
            // Going to a friend and back keeps what was typed.
            choose(sheet, QStringLiteral("Mira"));
            // The import lists its libraries in the picker's order, anna, Mira, zed, so index 1 is
            // Mira.
            QCOMPARE(m_import->dropImportFriendID(), std::optional<QUuid>(m_import->friendLibraries()[1]->id()));
            QVERIFY(!sheet.friendNameField()->isVisible());
            choose(sheet, QStringLiteral("New Friend..."));
            QCOMPARE(sheet.friendNameField()->text(), QStringLiteral(" Bea "));
        }
        QTest::keyClicks(sheet.friendEmailField(), QStringLiteral("bea@example.org"));
        QCOMPARE(m_import->dropImportFriendEmail(), QStringLiteral("bea@example.org"));

        sheet.destinationCard(ImportDestination::Mine)->click();
        QCOMPARE(m_import->dropImportDestination(), ImportDestination::Mine);
        QVERIFY(!sheet.friendSection()->isVisible());
        // A second click on the checked card must not uncheck it, or no destination would be left.
        sheet.destinationCard(ImportDestination::Mine)->click();
        QVERIFY(sheet.destinationCard(ImportDestination::Mine)->isChecked());
    }

    // However the sheet closes, the list is gone afterwards; only Add stores it.
    void closing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::addColumn<qsizetype>("stored");
        QTest::newRow("Cancel") << QStringLiteral("cancel") << int(QDialog::Rejected) << qsizetype(0);
        QTest::newRow("Escape") << QStringLiteral("escape") << int(QDialog::Rejected) << qsizetype(0);
        QTest::newRow("Add") << QStringLiteral("add") << int(QDialog::Accepted) << qsizetype(2);
        QTest::newRow("Return") << QStringLiteral("return") << int(QDialog::Accepted) << qsizetype(2);
        QTest::newRow("import gone elsewhere") << QStringLiteral("elsewhere") << int(QDialog::Rejected) << qsizetype(0);
    }
    void closing()
    {
        QFETCH(QString, how);
        QFETCH(int, result);
        QFETCH(qsizetype, stored);
        QWidget screen;
        screen.show();
        drop("Emma\nDune\n");
        // Nothing here deletes the sheet. The QPointer turns null when it goes, which the last
        // check waits for.
        const QPointer<DropImportDestinationSheet> sheet =
            DropImportDestinationSheet::open(*m_import, m_fixture->preferences(), &screen);
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        // Set up before the action, because the signal is already emitted while the click or key
        // is being handled.
        QSignalSpy finished(sheet.data(), &QDialog::finished);
        // Return is sent to a destination card, which shows that the default button gets the key
        // from elsewhere in the sheet. The last branch cancels the import itself, and the sheet
        // has to follow by closing as rejected.
        if (how == QLatin1String("cancel"))
            sheet->cancelButton()->click();
        else if (how == QLatin1String("escape"))
            QTest::keyClick(sheet.data(), Qt::Key_Escape);
        else if (how == QLatin1String("add"))
            sheet->addButton()->click();
        else if (how == QLatin1String("return"))
            QTest::keyClick(sheet->destinationCard(ImportDestination::Mine), Qt::Key_Return);
        else
            m_import->cancel();

        // Checked at once and not awaited: with only two books, storing and closing are over when
        // the click or key returns. Only the deletion below may come later.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.front().front().toInt(), result);
        QVERIFY(!m_import->pendingDroppedImport());
        QCOMPARE(m_fixture->context().count<Book>(), stored);
        QTRY_VERIFY(sheet.isNull());
    }

    // A list stored over several turns: the sheet shows how far it has got, holds every control and Escape
    // off meanwhile, and closes as accepted once the last book is in.
    void longListShowsProgress()
    {
        QWidget screen;
        screen.show();
        drop("Emma\nDune\nAtlas\nIliad\n");
        m_import->setUnitsPerSliceForTesting(1);
        const QPointer<DropImportDestinationSheet> sheet =
            DropImportDestinationSheet::open(*m_import, m_fixture->preferences(), &screen);
        QSignalSpy finished(sheet.data(), &QDialog::finished);
        sheet->addButton()->click();
        QVERIFY(m_import->isStoring());
        QVERIFY(sheet->progressBar()->isVisible());
        // One of four books is in, so four times the value gives the maximum, whatever scale the
        // bar uses: 1 of 4 or 25 of 100.
        QCOMPARE(sheet->progressBar()->value() * 4, sheet->progressBar()->maximum());
        QCOMPARE(sheet->progressBar()->accessibleName(), QStringLiteral("Add 4 Books"));
        QVERIFY(!sheet->addButton()->isEnabled());
        QVERIFY(!sheet->cancelButton()->isEnabled());
        QVERIFY(!sheet->destinationCard(ImportDestination::Mine)->isEnabled());
        QTest::keyClick(sheet.data(), Qt::Key_Escape);
        QVERIFY(sheet->isVisible());
        QCOMPARE(finished.count(), 0);

        // Waiting runs the event loop, and that is what stores the remaining three books.
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.front().front().toInt(), int(QDialog::Accepted));
        QCOMPARE(m_fixture->context().count<Book>(), qsizetype(4));
        QTRY_VERIFY(sheet.isNull());
    }

    void blankNewFriendKeepsSheetOpen()
    {
        drop("Emma\n");
        DropImportDestinationSheet sheet(*m_import, m_fixture->preferences());
        sheet.show();
        m_import->setDropImportDestination(ImportDestination::Friend);
        // Two spaces count as no name, so Return in the field must neither store the list nor
        // close the sheet.
        m_import->setDropImportFriendName(QStringLiteral("  "));
        QTest::keyClick(sheet.friendNameField(), Qt::Key_Return);
        QVERIFY(sheet.isVisible());
        QVERIFY(m_import->pendingDroppedImport());
    }

private:
    // Makes a list pending. The file is always list.txt, the name the header test expects, and is
    // truncated so that nothing of a longer earlier list remains. A failed QVERIFY in here leaves
    // only this helper; the calling test runs on.
    void drop(const QByteArray &list)
    {
        const QString path = m_folder.filePath(QStringLiteral("list.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(list);
        // Closed before the hand-over, so the bytes are on disk when the import opens the path.
        file.close();
        m_import->handleDroppedDocument(path);
        QVERIFY(m_import->pendingDroppedImport());
    }

    // Picks an entry as a user would. Setting the index from code does not emit activated(), which
    // Qt keeps for user choices, so it is emitted by hand.
    static void choose(DropImportDestinationSheet &sheet, const QString &item)
    {
        QComboBox *picker = sheet.friendPicker();
        const int index = picker->findText(item);
        QVERIFY(index >= 0);
        picker->setCurrentIndex(index);
        emit picker->activated(index);
    }

    QTemporaryDir m_folder;
    std::unique_ptr<ViewFixture> m_fixture;
    std::unique_ptr<BookListDropImport> m_import;
};

QTEST_MAIN(TestDropImportDestinationSheet)
#include "tst_dropimportdestinationsheet.moc"
