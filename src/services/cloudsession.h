#pragma once

#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace tomekeeper {

class ModelContext;

// The one cloud account object. This edition has no backend client, so the session stays signed out
// and every operation that needs the backend ends at once.
class CloudSession : public QObject {
    Q_OBJECT

public:
    // In-process notifications of the shared-loan and borrow-request services, with their user-info keys.
    static constexpr const char *borrowRequestSentNotification = "quilloryBorrowRequestSent";
    static constexpr const char *returnRequestedNotification = "quilloryReturnRequested";
    static constexpr const char *bookBorrowedNotification = "quilloryBookBorrowed";
    static constexpr const char *bookTitleKey = "bookTitle";
    static constexpr const char *ownerNameKey = "ownerName";
    static constexpr const char *borrowerNameKey = "borrowerName";

    explicit CloudSession(QObject *parent = nullptr);

    bool hasBackendClient() const { return false; }
    bool isSignedIn() const { return m_userID.has_value(); }
    const std::optional<QUuid> &userID() const { return m_userID; }
    // The actionable borrow requests addressed to the user, and the pending friend invitations; both
    // stay empty without a backend client.
    qsizetype borrowRequestCount() const { return 0; }
    qsizetype friendInvitationCount() const { return 0; }

    // Reads the stored sign-in and reconciles the account with the library, then calls `finished`.
    // Without a backend client it changes nothing and finishes at once.
    void restoreSession(ModelContext &context, const std::function<void()> &finished = {});
    // Loads the actionable borrow requests, then calls `finished`; at once without a backend client.
    void refreshBorrowRequests(const std::function<void()> &finished = {});

    // Posts an in-process notification to every observer (the window turns three of them into notices).
    void postNotification(const QString &name, const QVariantMap &userInfo);

signals:
    void borrowRequestsChanged();
    void friendInvitationsChanged();
    void notificationPosted(const QString &name, const QVariantMap &userInfo);

private:
    std::optional<QUuid> m_userID;
};

} // namespace tomekeeper
