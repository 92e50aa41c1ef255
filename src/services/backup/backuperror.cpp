/*
 * Turns the reason a backup or restore stopped into one English sentence for the user. An error
 * carries a kind and, where it applies, a place in the document or a record limit; description()
 * picks the sentence by kind and works the other two in.
 */
#include "services/backup/backuperror.h"

#include <QLocale>

namespace tomekeeper {

BackupError::BackupError(Kind kind, QString location)
    : m_kind(kind)
    , m_location(std::move(location))
{
}

BackupError BackupError::tooManyRecords(qsizetype limit)
{
    // The constructor has no parameter for the limit, so an error of this kind built directly
    // would report a limit of 0.
    BackupError error(Kind::TooManyRecords);
    error.m_limit = limit;
    return error;
}

QString BackupError::description() const
{
    QString text;
    switch (m_kind) {
    case Kind::None:
        return QString();
    case Kind::NotJson:
        text = QStringLiteral("The file is not valid JSON.");
        break;
    case Kind::MissingValue:
        text = QStringLiteral("A required value is missing.");
        break;
    case Kind::WrongType:
        text = QStringLiteral("A value has the wrong type.");
        break;
    case Kind::BadDate:
        text = QStringLiteral("A date is not in the expected form.");
        break;
    case Kind::BadBase64:
        text = QStringLiteral("Image data is not valid base64.");
        break;
    case Kind::BadUuid:
        text = QStringLiteral("An identifier is not a valid UUID.");
        break;
    case Kind::TooLarge:
        text = QStringLiteral("A value in the backup is too large to read.");
        break;
    case Kind::TooManyRecords:
        // The digits are grouped the English way whatever the user's locale, to match the
        // sentence: a limit of 50000 reads 50,000.
        text = QStringLiteral("The backup holds more than %1 records (books, loans, people and borrowed books), "
                              "more than can be restored at once.")
                   .arg(QLocale(QLocale::English).toString(m_limit));
        break;
    case Kind::CannotRead:
        text = QStringLiteral("The backup file could not be read.");
        break;
    case Kind::CannotWrite:
        text = QStringLiteral("The backup could not be written.");
        break;
    case Kind::LibraryUnreadable:
        text = QStringLiteral("The library could not be read.");
        break;
    case Kind::Changed:
        text = QStringLiteral("The backup file changed after it was chosen. Choose it again.");
        break;
    }
    // The place goes in before the closing full stop, so the wrong-type sentence ends in "type (at
    // books[2].title)." Kind::None has returned by now, so text has a last character to step over.
    if (!m_location.isEmpty())
        text.insert(text.size() - 1, QStringLiteral(" (at %1)").arg(m_location));
    return text;
}

} // namespace tomekeeper
