#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

namespace tomekeeper {

// Reading and writing the fields of the synced tables' rows. Reading is strict: a required field that is
// missing, null or of the wrong type makes the row unreadable. Dates go through wireDate and readWireDate.
namespace SyncRows {

std::optional<QUuid> uuid(const QJsonValue &value);

// A field that may be left out: absent for a missing key or null; false when the value has another type.
bool optionalText(const QJsonObject &row, const QString &key, std::optional<QString> *text);
// Writes the key only when the value is present: bodies never carry null.
void putOptional(QJsonObject &row, const QString &key, const std::optional<QString> &text);

// The e-mail key of a contact text: trimmed and lower-cased; an e-mail when it holds "@".
QString emailKey(const std::optional<QString> &text);

QString unreadableRow(const QString &table);
QString libraryUnreadable();

} // namespace SyncRows

} // namespace tomekeeper
