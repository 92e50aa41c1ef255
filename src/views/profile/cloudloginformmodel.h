#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace tomekeeper {

// The pure rules of the cloud sign-in form.
class CloudLoginFormModel {
public:
    CloudLoginFormModel() = delete;

    static constexpr int codeLength = 6;
    static constexpr int resendDelaySeconds = 30;

    // The decimal digits of the text, of any script and written as ASCII, at most six; every other
    // character, other numeric ones such as fractions included, is dropped, since the backend would refuse it.
    static QString sanitizeCode(const QString &text);
    // Whole seconds until another code may be asked for, rounded up; never negative, 0 without a moment.
    static int resendSecondsRemaining(const std::optional<QDateTime> &availableAt, const QDateTime &now);
    // The send button's title: a countdown while a sent code may not be asked for again yet.
    static QString sendButtonTitle(bool codeWasSent, int secondsRemaining);
};

} // namespace tomekeeper
