/*
 * Filters typed codes and words the resend countdown without keeping any state: the current time
 * comes in as an argument, and the seconds from one method feed the title of another.
 */
#include "views/profile/cloudloginformmodel.h"

#include <QTextBoundaryFinder>

namespace tomekeeper {

QString CloudLoginFormModel::sanitizeCode(const QString &text)
{
    QString digits;
    // One user-perceived character at a time, judged by its first code point.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size() && digits.size() < codeLength) {
        qsizetype end = finder.toNextBoundary();
        if (end < 0)
            end = text.size();
        char32_t codePoint = text.at(start).unicode();
        // Some scripts' digits take two UTF-16 units, which have to be joined before the category
        // can be looked up.
        if (QChar::isHighSurrogate(text.at(start).unicode()) && start + 1 < end)
            codePoint = QChar::surrogateToUcs4(text.at(start), text.at(start + 1));
        if (QChar::category(codePoint) == QChar::Number_DecimalDigit)
            digits += QChar(u'0' + QChar::digitValue(codePoint));
        start = end;
    }
    return digits;
}

int CloudLoginFormModel::resendSecondsRemaining(const std::optional<QDateTime> &availableAt, const QDateTime &now)
{
    if (!availableAt)
        return 0;
    const qint64 milliseconds = now.msecsTo(*availableAt);
    if (milliseconds <= 0)
        return 0;
    // Adding 999 rounds up: 1 ms gives 1, 2000 ms gives 2 and 2001 ms gives 3, so 0 means the wait
    // is over.
    return int((milliseconds + 999) / 1000);
}

QString CloudLoginFormModel::sendButtonTitle(bool codeWasSent, int secondsRemaining)
{
    if (!codeWasSent)
        return QStringLiteral("Send Code");
    return secondsRemaining > 0 ? QStringLiteral("Resend in %1s").arg(secondsRemaining) : QStringLiteral("Resend Code");
}

} // namespace tomekeeper
