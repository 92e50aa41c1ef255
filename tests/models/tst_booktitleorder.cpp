/*
 * Puts the title order that a context keeps for its owned books through edits, a rollback and
 * locale switches, and compares it each time with a full sort. The order is fetched once as an
 * attachment of the context and asked again after each change, so what it has kept from before
 * must be brought up to date. The comparison is of pointers, so books with equal titles must also
 * come out in the same places.
 */
#include "models/book.h"
#include "models/booktitleorder.h"
#include "models/libraryschema.h"
#include "models/textutils.h"
#include "store/modelcontainer.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace tomekeeper;

// The shared title order must always be what sorting the owned books afresh would give.
class TestBookTitleOrder : public QObject {
    Q_OBJECT

private slots:
    // Titles compare by the default locale, which is process-wide, so it is set again for each
    // test; otherwise the Swedish one set by followsTheLocale() would leak into the next.
    void init()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_container = ModelContainer::openInMemory(LibrarySchema::schema());
        context().setAutosaveDelay(0);
    }
    void cleanup() { m_container.reset(); }

    void followsEveryChange_data();
    void followsEveryChange();
    void followsTheLocale();

private:
    ModelContext &context() { return m_container->mainContext(); }
    // The stable sort leaves books with equal titles in fetch order, so the kept order has to
    // break ties that way too.
    std::vector<Book *> sortedAfresh()
    {
        std::vector<Book *> books = context().fetch<Book>({[](const Book &b) { return !b.onWishlist(); }, {}, {}});
        std::stable_sort(books.begin(), books.end(), [](const Book *a, const Book *b) {
            return TextUtils::localizedCaseInsensitiveCompare(a->title(), b->title()) < 0;
        });
        return books;
    }

    std::unique_ptr<ModelContainer> m_container;
};

void TestBookTitleOrder::followsEveryChange_data()
{
    QTest::addColumn<int>("books");
    QTest::addColumn<bool>("prepared");
    // Six words make at most 36 two-word titles, so even 40 books contain duplicates and ties get
    // tested.
    QTest::newRow("a few") << 40 << false;
    QTest::newRow("enough to share the work out") << 5'000 << false;
    QTest::newRow("a few, prepared in the background") << 40 << true;
    QTest::newRow("enough to share the work out, prepared, titles changed meanwhile") << 5'000 << true;
}

void TestBookTitleOrder::followsEveryChange()
{
    QFETCH(int, books);
    QFETCH(bool, prepared);
    const QStringList words{QStringLiteral("émile"),    QStringLiteral("Emile"), QStringLiteral("zebra"),
                            QStringLiteral("Ångström"), QStringLiteral("apple"), QStringLiteral("Apple")};
    // The fixed seed repeats the same titles and picks on every run, so a failure can be
    // reproduced.
    QRandomGenerator random(11);
    auto title = [&] { return words[random.bounded(words.size())] + u' ' + words[random.bounded(words.size())]; };
    for (int i = 0; i < books; ++i)
        context().insert(std::make_unique<Book>(title()));
    BookTitleOrder &order = context().attachment<BookTitleOrder>();
    if (prepared) {
        // Titles set while the keys and order are made are sorted in when the order is first asked for.
        order.prepareInBackground();
        if (books > 1'000) {
            context().fetch<Book>().front()->setTitle(QStringLiteral("Renamed meanwhile"));
            context().insert(std::make_unique<Book>(QStringLiteral("Added meanwhile")));
        }
    }
    QCOMPARE(order.ownedBooks(), sortedAfresh());

    for (int round = 0; round < 30; ++round) {
        // Fetched anew each round, because an earlier round may have removed a book; wishlist
        // books are included, so one outside the order can be changed too.
        const std::vector<Book *> all = context().fetch<Book>();
        Book *book = all[size_t(random.bounded(int(all.size())))];
        switch (round % 5) {
        case 0:
            book->setTitle(title());
            break;
        case 1:
            book->setOnWishlist(!book->onWishlist());
            break;
        case 2:
            context().remove(*book);
            break;
        case 3:
            context().insert(std::make_unique<Book>(title()));
            break;
        case 4:
            book->setAuthor(title()); // not part of the order
            break;
        }
        QCOMPARE(order.ownedBooks(), sortedAfresh());
    }
    context().rollback();
    QCOMPARE(order.ownedBooks(), sortedAfresh());
}

void TestBookTitleOrder::followsTheLocale()
{
    // In English Ä sorts with A, giving Ähre, Apfel, Zebra; in Swedish the same books run Apfel,
    // Zebra, Ähre.
    for (const char *title : {"Zebra", "Ähre", "Apfel"})
        context().insert(std::make_unique<Book>(QString::fromUtf8(title)));
    BookTitleOrder &order = context().attachment<BookTitleOrder>();
    QCOMPARE(order.ownedBooks(), sortedAfresh());
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden)); // Ä sorts after Z here
    QCOMPARE(order.ownedBooks(), sortedAfresh());
    // Names the expected last book outright, since two lists that both ignored the locale would
    // still agree.
    QCOMPARE(order.ownedBooks().back()->title(), QStringLiteral("Ähre"));

    // Keys prepared in one locale are not used in another.
    context().insert(std::make_unique<Book>(QStringLiteral("Äpple")));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    order.prepareInBackground();
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    QCOMPARE(order.ownedBooks(), sortedAfresh());
    // With English keys Zebra would come last; in Swedish both Ä titles follow it, and Ähre
    // precedes Äpple because h comes before p.
    QCOMPARE(order.ownedBooks().back()->title(), QStringLiteral("Äpple"));
}

QTEST_GUILESS_MAIN(TestBookTitleOrder)
#include "tst_booktitleorder.moc"
