#pragma once

#include "models/daycalendar.h"
#include "store/record.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace tomekeeper {

class FriendBook;

// A snapshot of a friend's list of books.
class FriendLibrary : public Record {
public:
    enum Property { Id, Name, Email, CloudUserID, ExportDate, DateImported };

    FriendLibrary(QUuid id = {}, QString name = {}, std::optional<QString> email = {},
                  QDateTime exportDate = DayCalendar::current().now(),
                  QDateTime dateImported = DayCalendar::current().now(), std::optional<QUuid> cloudUserID = {});

    static const EntityDescription &entityDescription();
    const EntityDescription &entity() const override { return entityDescription(); }

    const QUuid &id() const { return m_id; }
    const QString &name() const { return m_name; }
    const std::optional<QString> &email() const { return m_email; }
    const std::optional<QUuid> &cloudUserID() const { return m_cloudUserID; }
    const QDateTime &exportDate() const { return m_exportDate; }
    const QDateTime &dateImported() const { return m_dateImported; }
    const std::vector<FriendBook *> &books() const { return m_books; }

    // Whether this is the library of the person with that name and contact text: the names are equal, or the
    // e-mail and the contact both present and equal, ignoring case only. Nothing is trimmed and accents
    // count, so a contact that holds a phone number beside the e-mail matches only by name.
    bool belongsTo(const QString &personName, const std::optional<QString> &personContact) const;

    void setId(const QUuid &id) { setStored(Id, m_id, id); }
    void setName(const QString &name) { setStored(Name, m_name, name); }
    void setEmail(const std::optional<QString> &email) { setStored(Email, m_email, email); }
    void setCloudUserID(const std::optional<QUuid> &id) { setStored(CloudUserID, m_cloudUserID, id); }
    void setExportDate(const QDateTime &date) { setStored(ExportDate, m_exportDate, date); }
    void setDateImported(const QDateTime &date) { setStored(DateImported, m_dateImported, date); }

private:
    QUuid m_id;
    QString m_name;
    std::optional<QString> m_email;
    std::optional<QUuid> m_cloudUserID;
    QDateTime m_exportDate;
    QDateTime m_dateImported;
    std::vector<FriendBook *> m_books;
};

} // namespace tomekeeper
