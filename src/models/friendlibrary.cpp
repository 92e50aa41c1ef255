/*
 * Builds a friend's library snapshot, decides whether it belongs to a given person, and describes
 * its fields and its list of books as an entity. The id is taken from the caller, not generated,
 * so it is null when none is given.
 */
#include "models/friendlibrary.h"

#include "models/friendbook.h"

namespace tomekeeper {

FriendLibrary::FriendLibrary(QUuid id, QString name, std::optional<QString> email, QDateTime exportDate,
                             QDateTime dateImported, std::optional<QUuid> cloudUserID)
    : m_id(id)
    , m_name(std::move(name))
    , m_email(std::move(email))
    , m_cloudUserID(cloudUserID)
    , m_exportDate(std::move(exportDate))
    , m_dateImported(std::move(dateImported))
{
}

bool FriendLibrary::belongsTo(const QString &personName, const std::optional<QString> &personContact) const
{
    // A matching name settles it at once, even if the e-mails differ; the cloud user id is not
    // consulted.
    if (m_name.compare(personName, Qt::CaseInsensitive) == 0)
        return true;
    // Two absent values do not match: both must be present before either is dereferenced.
    return m_email && personContact && m_email->compare(*personContact, Qt::CaseInsensitive) == 0;
}

const EntityDescription &FriendLibrary::entityDescription()
{
    static const EntityDescription description = [] {
        EntityDescription d;
        d.name = QStringLiteral("FriendLibrary");
        // Uses the public constructor with its defaults, so a blank record starts with the current
        // moment in both dates.
        d.create = [] { return std::make_unique<FriendLibrary>(); };
        d.fields = {
            storedField(QStringLiteral("id"), &FriendLibrary::m_id),
            storedField(QStringLiteral("name"), &FriendLibrary::m_name),
            storedField(QStringLiteral("email"), &FriendLibrary::m_email),
            storedField(QStringLiteral("cloudUserID"), &FriendLibrary::m_cloudUserID),
            storedField(QStringLiteral("exportDate"), &FriendLibrary::m_exportDate),
            storedField(QStringLiteral("dateImported"), &FriendLibrary::m_dateImported),
        };
        d.toManys = {toManyRelationship(QStringLiteral("books"), &FriendLibrary::m_books)};
        return d;
    }();
    return description;
}

} // namespace tomekeeper
