/*
 * Sets up an in-memory store under a fixed locale and calendar, and offers short ways to insert
 * records into its main context. The constructor changes process-wide state before opening the
 * store, and the destructor undoes it in reverse, so two libraries must be nested, not overlapped.
 */
#include "support/memorylibrary.h"

#include "models/book.h"
#include "models/borrower.h"
#include "models/libraryschema.h"
#include "models/loan.h"
#include "store/modelcontext.h"

namespace tomekeeper {

namespace {

// A default-made QLocale copies the current default, so it has to be made before the default is
// changed.
QLocale usEnglish()
{
    QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    return previous;
}

} // namespace

MemoryLibrary::MemoryLibrary(const QDateTime &now, const QTimeZone &zone)
    : MemoryLibrary(DayCalendar::fixedClock(now), zone)
{
}

MemoryLibrary::MemoryLibrary(DayCalendar::Clock clock, const QTimeZone &zone)
    : m_previousLocale(usEnglish())
    , m_calendar(DayCalendar(zone, std::move(clock)))
    , m_container(ModelContainer::openInMemory(LibrarySchema::schema()))
{
    context().setAutosaveDelay(0);
}

MemoryLibrary::~MemoryLibrary()
{
    // The records go before the calendar they were made under.
    m_container.reset();
    QLocale::setDefault(m_previousLocale);
}

ModelContext &MemoryLibrary::context()
{
    // Must not be called after close(), which leaves no container.
    return m_container->mainContext();
}

Book *MemoryLibrary::book(const QString &title, const std::optional<QString> &author, qint64 copies)
{
    auto made = std::make_unique<Book>(title);
    made->setAuthor(author);
    made->setQuantity(copies);
    // The context takes ownership, and the caller gets a plain pointer for further use.
    return context().insert(std::move(made));
}

Borrower *MemoryLibrary::borrower(const QString &name, const std::optional<QString> &contact)
{
    return context().insert(std::make_unique<Borrower>(name, contact));
}

Loan *MemoryLibrary::lend(Book *book, Borrower *borrower, const QDateTime &when, const std::optional<QDateTime> &due)
{
    return context().insert(std::make_unique<Loan>(book, borrower, when, due));
}

} // namespace tomekeeper
