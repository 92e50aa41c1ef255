/*
 * Keeps a map from request id to loan id under a single settings key, stored as pairs of UUID
 * texts. A change reads the whole map, edits it and writes it back, so nothing is cached between
 * calls. With no settings, reads come back empty and writes do nothing.
 */
#include "services/cloud/pendingapprovals.h"

#include "platform/desktop/preferences.h"
#include "store/uuidtext.h"

#include <QVariantMap>

namespace tomekeeper {

std::optional<QUuid> PendingApprovals::loanFor(const QUuid &requestID) const
{
    const QHash<QUuid, QUuid> approvals = all();
    const auto found = approvals.constFind(requestID);
    if (found == approvals.cend())
        return std::nullopt;
    return *found;
}

QHash<QUuid, QUuid> PendingApprovals::all() const
{
    QHash<QUuid, QUuid> approvals;
    if (!m_preferences)
        return approvals;
    const QVariantMap stored = m_preferences->value(key).toMap();
    for (auto entry = stored.cbegin(); entry != stored.cend(); ++entry) {
        const QUuid request = QUuid::fromString(entry.key());
        const QUuid loan = QUuid::fromString(entry.value().toString());
        // An entry whose key or value does not parse as a UUID is skipped, so the next write drops
        // it.
        if (!request.isNull() && !loan.isNull())
            approvals.insert(request, loan);
    }
    return approvals;
}

void PendingApprovals::remember(const QUuid &requestID, const QUuid &loanID)
{
    QHash<QUuid, QUuid> approvals = all();
    approvals.insert(requestID, loanID);
    store(approvals);
}

void PendingApprovals::forget(const QUuid &requestID)
{
    QHash<QUuid, QUuid> approvals = all();
    // Forgetting an unknown id leaves the settings untouched.
    if (approvals.remove(requestID))
        store(approvals);
}

void PendingApprovals::store(const QHash<QUuid, QUuid> &approvals)
{
    if (!m_preferences)
        return;
    // Once the last approval is gone the key itself goes too.
    if (approvals.isEmpty()) {
        m_preferences->remove(key);
    } else {
        QVariantMap stored;
        for (auto entry = approvals.cbegin(); entry != approvals.cend(); ++entry)
            stored.insert(uuidText(entry.key()), uuidText(entry.value()));
        m_preferences->setValue(key, stored);
    }
    m_preferences->sync();
}

} // namespace tomekeeper
