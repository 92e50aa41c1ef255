/*
 * Finds a to-many relationship's index in toManys by name, ending the program through qFatal when
 * none matches.
 */
#include "store/entitydescription.h"

namespace tomekeeper {

int EntityDescription::toManyIndex(const QString &relationship) const
{
    for (size_t i = 0; i < toManys.size(); ++i) {
        if (toManys[i].name == relationship)
            return int(i);
    }
    qFatal("%s has no relationship %s", qPrintable(name), qPrintable(relationship));
}

} // namespace tomekeeper
