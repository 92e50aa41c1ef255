#pragma once

#include "models/daycalendar.h"
#include "store/modelcontainer.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <memory>
#include <optional>

namespace tomekeeper {

class Book;
class Borrower;
class Loan;
class ModelContext;

// A library in memory for tests of the rules over it: the test's clock and time zone stand in for the
// process-wide calendar, US English is the default locale, and nothing saves by itself. Made in init() and
// dropped in cleanup(), it puts back the calendar and the locale it found.
class MemoryLibrary {
public:
    explicit MemoryLibrary(const QDateTime &now, const QTimeZone &zone = QTimeZone::utc());
    // A clock the test moves itself.
    explicit MemoryLibrary(DayCalendar::Clock clock, const QTimeZone &zone = QTimeZone::utc());
    ~MemoryLibrary();
    MemoryLibrary(const MemoryLibrary &) = delete;
    MemoryLibrary &operator=(const MemoryLibrary &) = delete;

    ModelContext &context();
    // Drops the store and its records under the same clock, for work that must outlive its library.
    void close() { m_container.reset(); }

    // The records most tests start from, inserted unsaved.
    Book *book(const QString &title, const std::optional<QString> &author = {}, qint64 copies = 1);
    Borrower *borrower(const QString &name, const std::optional<QString> &contact = {});
    Loan *lend(Book *book, Borrower *borrower, const QDateTime &when, const std::optional<QDateTime> &due = {});

private:
    QLocale m_previousLocale;
    DayCalendar::TestOverride m_calendar;
    std::unique_ptr<ModelContainer> m_container;
};

} // namespace tomekeeper
