/*
 * Checks the contacts import from address-book card to stored person. Cards are first turned into
 * importable contacts with a trimmed name and an optional contact text, either directly or by
 * reading vCard files through a ContactStore. A ContactsImportSelection, built from the names
 * already in the list, then handles searching, choosing and the button text, and importSelected
 * writes the chosen new people into a model context and returns the summary shown to the user.
 * Most rules are table-driven, with a _data function supplying the rows for the test of the same
 * name.
 */
#include "models/borrower.h"
#include "models/daycalendar.h"
#include "models/libraryschema.h"
#include "platform/contacts/contactstore.h"
#include "services/contacts/contactsimportselection.h"
#include "services/contacts/contactsimportservice.h"
#include "store/modelcontainer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tomekeeper;

namespace {

using Contacts = QList<ImportableContact>;
using OptionalText = std::optional<QString>;

// Builds a card whose id is the fixed text "id", which nameRule expects to find unchanged in the
// result.
AddressBookContact card(QString given, QString family, QString organization = {}, QStringList emails = {},
                        QStringList phones = {})
{
    return {QStringLiteral("id"),    std::move(given),  std::move(family),
            std::move(organization), std::move(emails), std::move(phones)};
}

ImportableContact person(const char *id, const char *name, OptionalText contact = std::nullopt)
{
    return {QString::fromUtf8(id), QString::fromUtf8(name), std::move(contact)};
}

// Reduces contacts to their ids in list order, so a comparison covers both which contacts are
// shown and their sequence.
QStringList ids(const Contacts &contacts)
{
    QStringList result;
    for (const ImportableContact &contact : contacts)
        result.append(contact.id);
    return result;
}

} // namespace

// Which address-book contacts become people, under what name and contact text, and what the import reports.
class TestContactsImport : public QObject {
    Q_OBJECT

private slots:
    void nameRule_data()
    {
        QTest::addColumn<AddressBookContact>("contact");
        QTest::addColumn<OptionalText>("name");
        QTest::newRow("given and family") << card("Ada", "Lovelace") << OptionalText("Ada Lovelace");
        QTest::newRow("given only") << card("Ada", "") << OptionalText("Ada");
        QTest::newRow("family only") << card("", "Lovelace") << OptionalText("Lovelace");
        // The parts are joined with one space and just the ends of the result are trimmed: two
        // spaces after Ada plus the joining one make three, and the tab before Lovelace stays.
        QTest::newRow("inner spaces kept") << card(" Ada  ", "\tLovelace\n") << OptionalText("Ada   \tLovelace");
        // The organisation steps in when both name parts are blank, and it is trimmed as well.
        QTest::newRow("organisation when names are blank") << card(" ", "\n", " Acme ") << OptionalText("Acme");
        QTest::newRow("names win over organisation") << card("Ada", "", "Acme") << OptionalText("Ada");
        // The em space counts as white space too, so no name is left and the card yields no
        // importable contact.
        QTest::newRow("nothing but white space") << card(" \t", "\u2003", "\n ") << OptionalText();
    }
    void nameRule()
    {
        QFETCH(AddressBookContact, contact);
        QFETCH(OptionalText, name);
        const std::optional<ImportableContact> importable = ContactsImportService::makeImportable(contact);
        // Comparing presence first makes it safe to read *name below, since QCOMPARE leaves the
        // test on a mismatch.
        QCOMPARE(importable.has_value(), name.has_value());
        if (importable) {
            QCOMPARE(importable->name, *name);
            QCOMPARE(importable->id, QStringLiteral("id"));
        }
    }

    void contactText_data()
    {
        QTest::addColumn<QStringList>("emails");
        QTest::addColumn<QStringList>("phones");
        QTest::addColumn<OptionalText>("text");
        // The first address and the first phone are used, each trimmed, with a middle dot between
        // them; further entries are ignored.
        QTest::newRow("two addresses and a phone")
            << QStringList{" a@x.org ", "b@x.org"} << QStringList{"555-0100"} << OptionalText("a@x.org · 555-0100");
        QTest::newRow("phone only") << QStringList{} << QStringList{"\t555-0100\n", "555-0199"}
                                    << OptionalText("555-0100");
        QTest::newRow("e-mail only") << QStringList{"a@x.org"} << QStringList{} << OptionalText("a@x.org");
        QTest::newRow("neither") << QStringList{} << QStringList{} << OptionalText();
        // Position decides before content: a blank first address isn't replaced by the second, so
        // with no phone there is no contact text.
        QTest::newRow("blank first address hides the second")
            << QStringList{"  ", "b@x.org"} << QStringList{} << OptionalText();
        QTest::newRow("blank first address, phone")
            << QStringList{"  ", "b@x.org"} << QStringList{"1"} << OptionalText("1");
    }
    void contactText()
    {
        QFETCH(QStringList, emails);
        QFETCH(QStringList, phones);
        QFETCH(OptionalText, text);
        QCOMPARE(ContactsImportService::contactInfo(card("A", "", {}, emails, phones)), text);
    }

    void fetchKeepsNamedContactsInOrder()
    {
        // Sets the process-wide default locale, so that results which depend on it don't vary with
        // the machine running the test.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QTemporaryDir root;
        QFile file(root.filePath(QStringLiteral("book.vcf")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The N field lists the family name first, so Zed;Zoe becomes "Zoe Zed". The second card
        // has neither a name nor an organisation and drops out.
        file.write("BEGIN:VCARD\nUID:z\nN:Zed;Zoe\nEMAIL:zoe@x.org\nTEL:1\nEND:VCARD\n"
                   "BEGIN:VCARD\nUID:blank\nN: ; \nEND:VCARD\n"
                   "BEGIN:VCARD\nUID:acme\nORG:Acme\nEND:VCARD\n");
        // Closing flushes the buffered text, so the cards are on disk before the store reads the
        // folder.
        file.close();

        const ContactStore store({root.path()});
        // Blocks until the background fetch has finished, so the checks below see the complete
        // result.
        const ContactsAccessResult result = ContactsImportService::requestAccessAndFetchInBackground(store).result();
        QCOMPARE(result.kind(), ContactsAccessResult::Kind::Granted);
        // Acme comes first although its card is last in the file, so the result doesn't follow
        // file order. The extra parentheses keep the preprocessor from splitting the braced list
        // at its commas.
        QCOMPARE(result.contacts(), (Contacts{person("acme", "Acme"), person("z", "Zoe Zed", "zoe@x.org · 1")}));
    }

    // When none of the places exists the result is Denied and lists the searched folders in the
    // order given, so the message can name them.
    void missingAddressBookIsDenied()
    {
        const QStringList places{QDir::homePath() + QStringLiteral("/.local/share/contacts"),
                                 QStringLiteral("/nowhere/contacts")};
        const ContactsAccessResult result = ContactsImportService::requestAccessAndFetch(ContactStore(places));
        QCOMPARE(result.kind(), ContactsAccessResult::Kind::Denied);
        QCOMPARE(result.searchedLocations(), places);
        // The message shortens the home folder to ~ and puts "or" before the last place; the
        // three-place case below adds a comma between the earlier ones.
        QCOMPARE(ContactsImportService::deniedDescription(places),
                 QStringLiteral("Quillory can't see your contacts. To turn it on, put your address book's vCard "
                                "files in ~/.local/share/contacts or /nowhere/contacts, then try again."));
        QCOMPARE(ContactsImportService::deniedDescription(
                     {QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")}),
                 QStringLiteral("Quillory can't see your contacts. To turn it on, put your address book's vCard "
                                "files in /a, /b or /c, then try again."));
    }

    void searchFiltersByNameAndContactText_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("empty") << "" << QStringList{"joanne", "mail", "bob"};
        QTest::newRow("blank") << " \n" << QStringList{"joanne", "mail", "bob"};
        QTest::newRow("trimmed, case ignored") << "  ANN " << QStringList{"joanne", "mail"};
        QTest::newRow("no match") << "xyz" << QStringList{};
    }
    void searchFiltersByNameAndContactText()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, shown);
        const Contacts contacts{person("joanne", "Joanne"), person("mail", "Kim", "HANNA@x.org"),
                                person("bob", "Bob", "555")};
        // The argument holds the names already in the list; it is empty here because filtering
        // doesn't need them.
        ContactsImportSelection selection({});
        selection.setSearchText(search);
        QCOMPARE(ids(selection.filtered(contacts)), shown);
    }

    void buttonAndCountTexts()
    {
        ContactsImportSelection selection({});
        QVERIFY(!selection.canImport());
        QCOMPARE(selection.importButtonTitle(), QStringLiteral("Import 0 People"));
        selection.toggle(QStringLiteral("a"));
        QVERIFY(selection.canImport());
        QCOMPARE(selection.importButtonTitle(), QStringLiteral("Import 1 Person"));
        QCOMPARE(selection.selectedCountText(), QStringLiteral("1 selected"));
        selection.toggle(QStringLiteral("b"));
        QCOMPARE(selection.importButtonTitle(), QStringLiteral("Import 2 People"));
        // Toggling a second time takes the choice back, so b alone remains chosen.
        selection.toggle(QStringLiteral("a"));
        QCOMPARE(selection.selectedIDs(), QSet<QString>{QStringLiteral("b")});
    }

    // Five of the six contacts are chosen and one of those is already known, so four people are
    // added, in the order of the contact list.
    void importAddsChosenNewPeople()
    {
        const QDateTime now(QDate(2026, 5, 4), QTime(10, 0), QTimeZone::utc());
        // Fixes the current time, so the date stored with each added person can be compared
        // exactly with now.
        DayCalendar::TestOverride calendar(DayCalendar(QTimeZone::utc(), DayCalendar::fixedClock(now)));
        auto container = ModelContainer::openInMemory(LibrarySchema::schema());
        // The context belongs to the container, so the container must stay alive while the context
        // and the fetched people are in use.
        ModelContext &context = container->mainContext();
        const Contacts contacts{
            person("1", "Ann", "ann@x.org"), person("2", "SAM"),   person("3", "Bob"), person("4", "Ann"),
            person("5", "Not chosen"),       person("6", "Hidden")};
        // A stored name with spaces around it does not match the trimmed contact name.
        ContactsImportSelection selection({QStringLiteral("sam"), QStringLiteral(" bob")});
        for (const char *id : {"1", "2", "3", "4", "6"})
            selection.toggle(QString::fromLatin1(id));
        selection.setSearchText(QStringLiteral("ann")); // hides some chosen ones, which come in all the same
        // SAM matches the stored "sam" because case is ignored, and so counts as skipped.
        QVERIFY(selection.isAlreadyAdded(contacts[1]));
        QVERIFY(!selection.isAlreadyAdded(contacts[2]));

        // Known names are the ones given to the constructor, not those added during the import, so
        // the two contacts named Ann both come in. Contact 5 was not chosen and appears in neither
        // number.
        QCOMPARE(selection.importSelected(contacts, context),
                 QStringLiteral("Added 4 people. Skipped 1 — 1 was already in your list."));
        const std::vector<Borrower *> people = context.fetch<Borrower>();
        QStringList names;
        for (const Borrower *borrower : people) {
            names.append(borrower->name());
            QCOMPARE(borrower->dateAdded(), now);
            QVERIFY(!borrower->isRemoved());
        }
        QCOMPARE(names, (QStringList{"Ann", "Bob", "Ann", "Hidden"}));
        QCOMPARE(people[0]->contactInfo(), OptionalText("ann@x.org"));
        // Bob's contact has no text, and the stored person keeps it absent instead of turning it
        // into an empty string.
        QCOMPARE(people[1]->contactInfo(), OptionalText());
    }

    // Person or people follows the added count and was or were the skipped count, independently of
    // each other. The words "to People" appear just when nothing was skipped.
    void summaryTexts_data()
    {
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("skipped");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << 1 << 0 << "Added 1 person to People.";
        QTest::newRow("three") << 3 << 0 << "Added 3 people to People.";
        QTest::newRow("none") << 0 << 0 << "Added 0 people to People.";
        QTest::newRow("two and one skipped") << 2 << 1 << "Added 2 people. Skipped 1 — 1 was already in your list.";
        QTest::newRow("all skipped") << 0 << 2 << "Added 0 people. Skipped 2 — 2 were already in your list.";
        QTest::newRow("one and three skipped") << 1 << 3 << "Added 1 person. Skipped 3 — 3 were already in your list.";
    }
    void summaryTexts()
    {
        QFETCH(int, added);
        QFETCH(int, skipped);
        QFETCH(QString, text);
        QCOMPARE(ContactsImportSelection::summary(added, skipped), text);
    }
};

// The test needs no window, so a QCoreApplication is enough. The .moc include after it supplies
// the meta-object code for a Q_OBJECT class defined in a source file.
QTEST_GUILESS_MAIN(TestContactsImport)
#include "tst_contactsimport.moc"
