#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace tomekeeper {

// Writing the fields of the synced tables' rows, and the sync's own texts. Rows are read with
// BackendRowReader.
namespace SyncRows {

// Writes the key only when the value is present: bodies never carry null.
void putOptional(QJsonObject &row, const QString &key, const std::optional<QString> &text);

// The e-mail key of a contact text: trimmed and lower-cased; an e-mail when it holds "@".
QString emailKey(const std::optional<QString> &text);

QString unreadableRow(const QString &table);
QString libraryUnreadable();

} // namespace SyncRows

} // namespace tomekeeper
