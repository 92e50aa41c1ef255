/*
 * Compares the Property constants of the record types with the stored schema, by name and by
 * number. The names to expect are derived from the spelling of the constants themselves, so a row
 * needs nothing but the type and the constant. One test looks up the schema name at each listed
 * number; the other compares the number of properties with the last constant. The first notices
 * constants that are swapped or shifted, the second a property added at the end of the schema
 * without a constant.
 */
#include "models/book.h"
#include "models/borrowedbook.h"
#include "models/borrower.h"
#include "models/deletedbook.h"
#include "models/friendbook.h"
#include "models/friendlibrary.h"
#include "models/libraryschema.h"
#include "models/loan.h"

#include <QtTest>

using namespace tomekeeper;

namespace {

// Returns null for a name the schema does not have; both tests check for that before they use the
// result.
const EntityDescription *entityNamed(const QString &name)
{
    for (const EntityDescription *entity : LibrarySchema::schema().entities)
        if (entity->name == name)
            return entity;
    return nullptr;
}

// The name a property's constant stands for: "CloudLoanID" is the field "cloudLoanID", "BookProperty" the
// relationship "book".
QString storedName(const char *constant)
{
    QString name = QString::fromLatin1(constant);
    // The suffix is 8 letters long: "BookProperty" becomes "Book" and then "book". At least one
    // letter must come before it, since the first one is accessed next.
    if (name.endsWith(QLatin1String("Property")))
        name.chop(8);
    // Only the first letter changes, so the capitals at the end of "CloudLoanID" are kept.
    name[0] = name[0].toLower();
    return name;
}

// The name the store gives the property's number: its field, or after the fields its to-one relationship.
QString nameAt(const EntityDescription &entity, int property)
{
    // Relationships are numbered on from the fields. Loan lists seven fields, 0 to 6, so
    // BookProperty is 7 and has to be the first entry in toOnes, and BorrowerProperty, 8, the
    // second.
    const int fields = int(entity.fields.size());
    if (property < fields)
        return entity.fields[size_t(property)].name;
    if (property < entity.propertyCount())
        return entity.toOnes[size_t(property - fields)].name;
    // A number past the end gives an empty name, which equals no constant's name, so the row fails
    // instead of reading out of bounds.
    return {};
}

} // namespace

// Setters mark changes by property number and the store writes fields by that same number, so each record
// type's Property constants must follow its fields and relationships in order.
class TestLibrarySchema : public QObject {
    Q_OBJECT

private slots:
    void propertiesFollowTheStoredOrder_data()
    {
        QTest::addColumn<QString>("entity");
        QTest::addColumn<int>("property");
        QTest::addColumn<QString>("name");
// The constant is used twice, as a number and as text, so the expected name can't drift from the
// constant; renaming one without its schema field makes the row fail.
#define ROW(Type, Constant)                                                                                            \
    QTest::newRow(#Type "::" #Constant) << QStringLiteral(#Type) << int(Type::Constant) << storedName(#Constant)
        ROW(Book, Id);
        ROW(Book, Title);
        ROW(Book, Author);
        ROW(Book, Notes);
        ROW(Book, RawScanText);
        ROW(Book, DateAdded);
        ROW(Book, CoverImageData);
        ROW(Book, OnWishlist);
        ROW(Book, WishlistFolder);
        ROW(Book, Genre);
        ROW(Book, Quantity);
        ROW(Book, Location);
        ROW(Book, StorageLocation);
        ROW(Book, Tags);
        ROW(Borrower, Id);
        ROW(Borrower, Name);
        ROW(Borrower, ContactInfo);
        ROW(Borrower, DateAdded);
        ROW(Borrower, IsRemoved);
        ROW(Loan, Id);
        ROW(Loan, CheckoutDate);
        ROW(Loan, ReturnDate);
        ROW(Loan, Notes);
        ROW(Loan, ReminderDate);
        ROW(Loan, DueDate);
        ROW(Loan, CloudLoanID);
        ROW(Loan, BookProperty);
        ROW(Loan, BorrowerProperty);
        ROW(BorrowedBook, Id);
        ROW(BorrowedBook, Title);
        ROW(BorrowedBook, Author);
        ROW(BorrowedBook, OwnerName);
        ROW(BorrowedBook, DateBorrowed);
        ROW(BorrowedBook, DateReturned);
        ROW(BorrowedBook, Notes);
        ROW(BorrowedBook, CloudLoanID);
        ROW(BorrowedBook, Quantity);
        ROW(BorrowedBook, CoverImageData);
        ROW(DeletedBook, BookID);
        ROW(DeletedBook, DeletedAt);
        ROW(DeletedBook, Title);
        ROW(DeletedBook, Author);
        ROW(DeletedBook, CoverImageData);
        ROW(FriendLibrary, Id);
        ROW(FriendLibrary, Name);
        ROW(FriendLibrary, Email);
        ROW(FriendLibrary, CloudUserID);
        ROW(FriendLibrary, ExportDate);
        ROW(FriendLibrary, DateImported);
        ROW(FriendBook, Id);
        ROW(FriendBook, Title);
        ROW(FriendBook, Author);
        ROW(FriendBook, WasAvailable);
        ROW(FriendBook, CoverImageData);
        ROW(FriendBook, LibraryProperty);
#undef ROW
    }
    void propertiesFollowTheStoredOrder()
    {
        QFETCH(QString, entity);
        QFETCH(int, property);
        QFETCH(QString, name);
        const EntityDescription *description = entityNamed(entity);
        QVERIFY(description);
        QCOMPARE(nameAt(*description, property), name);
    }

    // The last constant is the last property, so no field goes without one.
    void everyPropertyHasAConstant_data()
    {
        QTest::addColumn<QString>("entity");
        QTest::addColumn<int>("last");
        // Each row names the type's last constant and has to be changed when another is added
        // after it. Book lists 14 constants, so Tags should be 13 and the schema should have 14
        // properties.
        QTest::newRow("Book") << "Book" << int(Book::Tags);
        QTest::newRow("Borrower") << "Borrower" << int(Borrower::IsRemoved);
        QTest::newRow("Loan") << "Loan" << int(Loan::BorrowerProperty);
        QTest::newRow("BorrowedBook") << "BorrowedBook" << int(BorrowedBook::CoverImageData);
        QTest::newRow("DeletedBook") << "DeletedBook" << int(DeletedBook::CoverImageData);
        QTest::newRow("FriendLibrary") << "FriendLibrary" << int(FriendLibrary::DateImported);
        QTest::newRow("FriendBook") << "FriendBook" << int(FriendBook::LibraryProperty);
    }
    void everyPropertyHasAConstant()
    {
        QFETCH(QString, entity);
        QFETCH(int, last);
        const EntityDescription *description = entityNamed(entity);
        QVERIFY(description);
        // Numbering starts at 0, hence the added one.
        QCOMPARE(description->propertyCount(), last + 1);
    }
};

QTEST_GUILESS_MAIN(TestLibrarySchema)
#include "tst_libraryschema.moc"
