#pragma once

#include <QObject>

namespace tomekeeper {

class CloudSession;

// The cache of loans shared with other accounts, bound to the one cloud session. Without a backend
// client it has no loans and no operations.
class SharedLoanStore : public QObject {
    Q_OBJECT

public:
    explicit SharedLoanStore(CloudSession &session, QObject *parent = nullptr);

    CloudSession &cloudSession() const { return m_session; }

private:
    CloudSession &m_session;
};

} // namespace tomekeeper
