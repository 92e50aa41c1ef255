#pragma once

#include <QByteArray>
#include <QString>

namespace tomekeeper {

// Every failure of a backend call: a refusal of the service, an answer that could not be read, or a
// transport error. The description is the service's own message, so the procedures' refusal codes stay
// findable in it.
struct BackendError {
    enum class Layer { Auth, Rest, Storage };

    int status = 0; // 0 when no HTTP answer arrived
    QString code;
    QString message;
    QString details;
    QString hint;

    QString description() const { return message; }
    // An Auth refusal that means the stored session can never be used again: whoever holds it is signed out.
    bool endsSession() const;

    // The error carried by a non-2xx answer of the given layer.
    static BackendError fromAnswer(Layer layer, int status, const QByteArray &body);
    static BackendError transport(const QString &errorString);
    static BackendError redirectRefused(int status);
    static BackendError answerTooLarge();
    static BackendError tooSlow();
    // A paged read whose pages do not advance or run over their size: reading on could go on for ever.
    static BackendError pagesOutOfOrder();
    static BackendError unreadableAnswer();
    static BackendError signedOut();

    friend bool operator==(const BackendError &, const BackendError &) = default;
};

} // namespace tomekeeper
