// Figures for the object store with a large library: opening it and running the All Books query, adding
// many titles through the duplicate rule, and saving a thousand changed records.

#include "models/book.h"
#include "models/borrower.h"
#include "models/libraryschema.h"
#include "models/loan.h"
#include "models/textutils.h"
#include "store/modelcontainer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

using namespace tomekeeper;

namespace {

long residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

QString randomTitle(QRandomGenerator &random)
{
    static const QStringList words{"The",    "Night", "Garden",   "of",     "Silent", "River", "Winter",
                                   "Crown",  "Glass", "Letters",  "Shadow", "House",  "Lost",  "Island",
                                   "Empire", "Song",  "Daughter", "Clock",  "Sea",    "Fire"};
    QStringList title;
    const int count = 2 + random.bounded(4);
    for (int i = 0; i < count; ++i)
        title << words[random.bounded(int(words.size()))];
    return title.join(QLatin1Char(' ')) + QLatin1Char(' ') + QString::number(random.bounded(100000));
}

void report(const char *what, double milliseconds, double target)
{
    std::printf("%-58s %9.1f ms   (target < %.0f ms) %s\n", what, milliseconds, target,
                milliseconds < target ? "ok" : "OVER");
}

std::vector<Book *> allBooksQuery(ModelContext &context)
{
    // Owned books by title, as All Books lists them.
    std::vector<Book *> books = context.fetch<Book>({[](const Book &b) { return !b.onWishlist(); }, {}, {}});
    std::vector<std::pair<QCollatorSortKey, Book *>> keyed;
    keyed.reserve(books.size());
    for (Book *book : books)
        keyed.emplace_back(TextUtils::localizedCaseInsensitiveSortKey(book->title()), book);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return a.first.compare(b.first) < 0; });
    for (size_t i = 0; i < keyed.size(); ++i)
        books[i] = keyed[i].second;
    return books;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Library.store"));
    QRandomGenerator random(42);
    qint64 coverBytes = 0;

    {
        StoreError error;
        auto container = ModelContainer::open(path, LibrarySchema::schema(), &error);
        ModelContext &context = container->mainContext();
        context.setAutosaveDelay(0);
        std::vector<Borrower *> people;
        for (int i = 0; i < 500; ++i)
            people.push_back(context.insert(std::make_unique<Borrower>(QStringLiteral("Person %1").arg(i))));
        QByteArray cover(32 * 1024, '\0');
        for (int i = 0; i < 20000; ++i) {
            auto book = std::make_unique<Book>(randomTitle(random));
            book->setAuthor(QStringLiteral("Author %1").arg(random.bounded(3000)));
            if (i % 10 == 0) {
                for (char &c : cover)
                    c = char(random.bounded(256));
                book->setCoverImageData(cover);
                coverBytes += cover.size();
            }
            Book *stored = context.insert(std::move(book));
            context.insert(
                std::make_unique<Loan>(stored, people[size_t(i % 500)], QDateTime::currentDateTimeUtc(), std::nullopt));
        }
        if (!context.save()) {
            std::fprintf(stderr, "could not write the library: %s\n", qPrintable(context.lastError().description()));
            return 1;
        }
    }

    std::printf("Library: 20,000 books, 20,000 loans, 500 people, 2,000 covers (%lld MB of cover bytes)\n\n",
                coverBytes / (1024 * 1024));

    const long rssBefore = residentKilobytes();
    QElapsedTimer timer;
    timer.start();
    StoreError error;
    auto container = ModelContainer::open(path, LibrarySchema::schema(), &error);
    ModelContext &context = container->mainContext();
    context.setAutosaveDelay(0);
    const std::vector<Book *> listed = allBooksQuery(context);
    report("open the library and run the All Books query", double(timer.nsecsElapsed()) / 1e6, 300);
    const long rssGrowth = residentKilobytes() - rssBefore;
    std::printf("%-58s %9ld KB   (cover bytes on disk: %lld KB; held in memory: %s)\n", "memory added by opening",
                rssGrowth, coverBytes / 1024, rssGrowth < coverBytes / 1024 ? "no" : "POSSIBLY");
    if (listed.size() != 20000)
        return 1;

    // 10,000 titles into a 10,000-book library, half of them already owned.
    {
        auto small = ModelContainer::openInMemory(LibrarySchema::schema());
        ModelContext &target = small->mainContext();
        target.setAutosaveDelay(0);
        QStringList existing;
        for (int i = 0; i < 10000; ++i) {
            existing << randomTitle(random);
            target.insert(std::make_unique<Book>(existing.last()));
        }
        timer.restart();
        for (int i = 0; i < 10000; ++i) {
            const QString title =
                i % 2 ? existing[random.bounded(int(existing.size()))].toUpper() : randomTitle(random);
            Book::insertOrIncrement(target, title, {});
        }
        report("insertOrIncrement of 10,000 titles into 10,000 books", double(timer.nsecsElapsed()) / 1e6, 1000);
    }

    for (size_t i = 0; i < 1000; ++i)
        listed[i * 7]->setQuantity(listed[i * 7]->quantity() + 1);
    timer.restart();
    const bool saved = context.save();
    report("save 1,000 changed records in one transaction", double(timer.nsecsElapsed()) / 1e6, 50);
    return saved ? 0 : 1;
}
