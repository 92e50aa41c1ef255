#pragma once

#include <QString>
#include <QUuid>

namespace tomekeeper {

// The one text form of an identifier everywhere in the program: upper case, hyphenated, no braces.
QString uuidText(const QUuid &uuid);

} // namespace tomekeeper
