/*
 * Feeds the contacts import sheet from temporary folders, either missing or holding a small vCard
 * file, and checks the state it reaches and the people it adds. The sheet loads its contacts after
 * construction and reports through its loaded signal, so a test waits for that before reading the
 * state or the list. Choosing is imitated by emitting the list's itemClicked signal, and importing
 * goes through importChosen() or the Return key.
 */
#include "models/borrower.h"
#include "platform/contacts/contactstore.h"
#include "support/viewfixture.h"
#include "views/people/importcontactssheet.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tomekeeper;

// The contacts import sheet: its states and importing chosen people.
class TestImportContactsSheet : public QObject {
    Q_OBJECT

private slots:
    void noAddressBookIsTheAccessOffState()
    {
        ViewFixture fixture;
        QTemporaryDir empty;
        // The path lies inside an empty temporary folder and was never created, so the store finds
        // no address book there.
        ImportContactsSheet sheet(fixture.environment(), {}, ContactStore::standard(empty.filePath("none")));
        QSignalSpy loaded(&sheet, &ImportContactsSheet::loaded);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(sheet.state(), QStringLiteral("denied"));
    }

    void importsChosenPeopleNotYetListed()
    {
        ViewFixture fixture;
        QTemporaryDir book;
        QFile cards(book.filePath(QStringLiteral("people.vcf")));
        QVERIFY(cards.open(QIODevice::WriteOnly));
        cards.write(
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Smith\r\nN:Smith;Ann;;;\r\nEMAIL:ann@example.com\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bob Jones\r\nN:Jones;Bob;;;\r\nEND:VCARD\r\n");
        // Closing flushes the buffered cards to disk; the store opens the folder by path and would
        // otherwise find an incomplete file.
        cards.close();
        // The second argument names people already listed. It is given in lower case while the
        // card says "Bob Jones", so the comparison has to ignore case.
        ImportContactsSheet sheet(fixture.environment(), {QStringLiteral("bob jones")},
                                  ContactStore::standard(book.path()));
        QSignalSpy loaded(&sheet, &ImportContactsSheet::loaded);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(sheet.state(), QStringLiteral("ready"));
        QCOMPARE(sheet.list()->count(), 2);
        QVERIFY(!sheet.importButton()->isEnabled());
        // Both rows are clicked, Bob's included, to show that choosing a listed person still adds
        // nothing. The context itself has no Bob, so the count below is exactly the number of
        // people imported.
        for (int row = 0; row < sheet.list()->count(); ++row)
            emit sheet.list()->itemClicked(sheet.list()->item(row));
        QVERIFY(sheet.importButton()->isEnabled());
        sheet.importChosen();
        QCOMPARE(fixture.context().count<Borrower>(), 1); // Bob is already listed, so only Ann is added
        QCOMPARE(fixture.context().fetch<Borrower>().front()->name(), QStringLiteral("Ann Smith"));
        auto *alert = sheet.findChild<QMessageBox *>(QStringLiteral("importFinishedAlert"));
        QVERIFY(alert);
        QCOMPARE(alert->windowTitle(), QStringLiteral("Import Finished"));
        QCOMPARE(alert->text(), QStringLiteral("Import Finished"));
    }

    // Return in the search field imports what is chosen, and never cancels the sheet.
    void returnImportsAndNeverCancels()
    {
        ViewFixture fixture;
        QTemporaryDir book;
        QFile cards(book.filePath(QStringLiteral("people.vcf")));
        QVERIFY(cards.open(QIODevice::WriteOnly));
        cards.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Smith\r\nN:Smith;Ann;;;\r\nEND:VCARD\r\n");
        cards.close();
        ImportContactsSheet sheet(fixture.environment(), {}, ContactStore::standard(book.path()));
        QSignalSpy loaded(&sheet, &ImportContactsSheet::loaded);
        sheet.QDialog::show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // Loading may finish while the window is coming up, and wait() only notices signals that
        // arrive after it starts, so the count is checked first.
        QVERIFY(loaded.count() > 0 || loaded.wait(5000));
        auto *search = sheet.findChild<QLineEdit *>(QStringLiteral("contactsSearch"));
        search->setFocus();
        // With nobody chosen, Return must leave the sheet open. In a dialog this key can press a
        // default button, which is the risk being tested.
        QTest::keyClick(search, Qt::Key_Return);
        QVERIFY(sheet.isVisible());
        emit sheet.list()->itemClicked(sheet.list()->item(0));
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(fixture.context().count<Borrower>(), 1);
    }
};

QTEST_MAIN(TestImportContactsSheet)
#include "tst_importcontactssheet.moc"
