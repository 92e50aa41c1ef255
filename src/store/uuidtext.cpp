/*
 * Formats identifiers through Qt, whose hex digits come out lower case, then upper-cases them.
 */
#include "store/uuidtext.h"

namespace tomekeeper {

QString uuidText(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace tomekeeper
