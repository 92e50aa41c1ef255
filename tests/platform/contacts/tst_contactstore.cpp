/*
 * Builds small trees of vCard files in temporary folders and checks what ContactStore makes of
 * them. The tests cover when a location counts as accessible, which files are read, how the
 * contacts are sorted and how repeated identifiers are made unique. The last test checks which
 * source of locations wins: the environment, the caller's choice or the defaults.
 */
#include "platform/contacts/contactstore.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace tomekeeper;

namespace {

// Creates missing parent folders first, so callers can name nested paths directly. A failed
// QVERIFY here marks the test as failed but returns only from this helper.
void write(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

QByteArray card(const QByteArray &lines)
{
    return "BEGIN:VCARD\nVERSION:3.0\n" + lines + "\nEND:VCARD\n";
}

QStringList givenNames(const QList<AddressBookContact> &contacts)
{
    QStringList names;
    for (const AddressBookContact &contact : contacts)
        names.append(contact.givenName);
    return names;
}

} // namespace

// The address book as vCard files in folders: where it is looked for, what counts as no access, in what order
// its cards come.
class TestContactStore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Test mode points the standard locations away from the user's own data.
        QStandardPaths::setTestModeEnabled(true);
        // A fixed default locale keeps results that depend on it the same on every machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void accessNeedsAReadableLocation_data()
    {
        QTest::addColumn<QStringList>("locations"); // relative to a temporary folder; "" stays empty
        QTest::addColumn<bool>("granted");
        QTest::newRow("missing folder") << QStringList{"missing"} << false;
        QTest::newRow("no locations") << QStringList{} << false;
        QTest::newRow("empty location") << QStringList{""} << false;
        QTest::newRow("empty folder") << QStringList{"empty"} << true;
        QTest::newRow("single file") << QStringList{"one.vcf"} << true;
        QTest::newRow("one of two") << QStringList{"missing", "empty"} << true;
        QTest::newRow("unreadable folder") << QStringList{"locked"} << false;
    }
    void accessNeedsAReadableLocation()
    {
        QFETCH(QStringList, locations);
        QFETCH(bool, granted);
        // The superuser can list a folder with no permission bits, so the expected refusal would
        // not happen.
        if (locations == QStringList{"locked"} && geteuid() == 0)
            QSKIP("permissions do not bind the superuser");
        QTemporaryDir root;
        QDir(root.path()).mkdir(QStringLiteral("empty"));
        QDir(root.path()).mkdir(QStringLiteral("locked"));
        QFile::setPermissions(root.filePath(QStringLiteral("locked")), QFileDevice::Permissions());
        write(root.filePath(QStringLiteral("one.vcf")), card("N:A;Ann"));
        for (QString &location : locations) {
            // An empty entry has to stay empty: joined to the root it would name the temporary
            // folder itself, which is readable.
            if (!location.isEmpty())
                location = root.filePath(location);
        }

        const ContactStore store(locations);
        QCOMPARE(store.requestAccess(), granted);
        QString error;
        const std::optional<QList<AddressBookContact>> contacts = store.fetchContacts(&error);
        // An empty folder gives an empty list, while refused access gives no list at all and an
        // error text.
        QCOMPARE(contacts.has_value(), granted);
        QCOMPARE(error.isEmpty(), granted);
        // The permissions come back so that the temporary folder can be cleaned up.
        QFile::setPermissions(root.filePath(QStringLiteral("locked")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void readsFoldersWithSubfoldersInGivenNameOrder()
    {
        QTemporaryDir root;
        const QString book = root.filePath(QStringLiteral("contacts"));
        // The second card has no UID and is the second in its file, which is where the "a.vcf#2"
        // below comes from. The third has only an organization, so "Acme" is its sort name and
        // puts it first.
        write(book + QStringLiteral("/personal/a.vcf"),
              card("UID:u-zoe\nN:Zed;Zoë") + card("N:Brown;bert\nEMAIL:b@x.org") + card("UID:dup\nN:;\nORG:Acme"));
        // This file is found two folders down and despite its upper-case extension, while
        // notes.txt is passed over. Its UID repeats one from a.vcf.
        write(book + QStringLiteral("/deep/er/b.VCF"), card("UID:dup\nN:Ant;Anna"));
        write(book + QStringLiteral("/notes.txt"), card("N:Not;Read"));
        write(root.filePath(QStringLiteral("extra.vcf")), card("N:Ek;Émile"));

        const ContactStore store({book, root.filePath(QStringLiteral("extra.vcf")), book});
        const std::optional<QList<AddressBookContact>> contacts = store.fetchContacts();
        QVERIFY(contacts);
        // Case ignored; a card without a given name sorts by the name it has; a folder named twice is read once.
        QCOMPARE(givenNames(*contacts), (QStringList{"", "Anna", "bert", "Émile", "Zoë"}));
        QCOMPARE(contacts->at(0).organizationName, QStringLiteral("Acme"));
        QCOMPARE(contacts->at(4).identifier, QStringLiteral("u-zoe"));
        QStringList identifiers;
        for (const AddressBookContact &contact : *contacts)
            identifiers.append(contact.identifier);
        identifiers.removeDuplicates();
        // All five stay distinct although two cards carry the UID "dup": one keeps it and the
        // other gets a different identifier.
        QCOMPARE(identifiers.size(), 5);
        // Cards without a UID are named by their file and place in it.
        QVERIFY(contacts->at(2).identifier.endsWith(QStringLiteral("a.vcf#2")));
        QVERIFY(identifiers.contains(QStringLiteral("dup")));
    }

    void thousandsOfCardsSharingOneIdentifier()
    {
        QTemporaryDir root;
        write(root.filePath(QStringLiteral("a.vcf")), card("UID:same#3\nN:First;Ann"));
        QByteArray many;
        // With this many equal UIDs, a search that began again at "#2" for each card would need
        // about 200 million steps.
        for (int i = 0; i < 20000; ++i)
            many += card("UID:same\nN:Same;Sam");
        write(root.filePath(QStringLiteral("b.vcf")), many);

        const std::optional<QList<AddressBookContact>> contacts = ContactStore({root.path()}).fetchContacts();
        QVERIFY(contacts);
        QSet<QString> identifiers;
        for (const AddressBookContact &contact : *contacts)
            identifiers.insert(contact.identifier);
        // The 20000 cards take "same", "same#2" and then "same#4" to "same#20001", because
        // "same#3" belongs to the card in a.vcf. That card is the one that makes 20001.
        QCOMPARE(identifiers.size(), 20001);
        // The first free suffix each time, stepping over one that a card holds as its own.
        for (const char *expected : {"same", "same#2", "same#3", "same#4", "same#20001"})
            QVERIFY2(identifiers.contains(QLatin1String(expected)), expected);
        QVERIFY(!identifiers.contains(QStringLiteral("same#20002")));
    }

    void environmentThenChoiceThenDefaults()
    {
        const QStringList defaults = ContactStore::defaultLocations();
        QCOMPARE(defaults.size(), 2);
        QCOMPARE(defaults[0],
                 QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/contacts"));
        QCOMPARE(defaults[1], QDir::homePath() + QStringLiteral("/.contacts"));

        // Cleared first, so a value inherited from the caller's environment cannot decide the
        // result.
        qunsetenv(ContactStore::locationVariable);
        QCOMPARE(ContactStore::standard().locations(), defaults);
        QCOMPARE(ContactStore::standard(QStringLiteral("/chosen")).locations(), QStringList{"/chosen"});
        qputenv(ContactStore::locationVariable, "/from/environment");
        QCOMPARE(ContactStore::standard(QStringLiteral("/chosen")).locations(), QStringList{"/from/environment"});
        // The variable belongs to the whole process and would otherwise affect later lookups.
        qunsetenv(ContactStore::locationVariable);
    }
};

QTEST_GUILESS_MAIN(TestContactStore)
#include "tst_contactstore.moc"
