// The Cloud Account section of the cloud profile screen: the sign-in form, the signed-in account and the
// operations behind their buttons. Every answer of the session is taken only while the screen still exists.
#include "models/textutils.h"
#include "platform/desktop/preferences.h"
#include "services/cloud/cloudsession.h"
#include "views/common/busyindicator.h"
#include "views/common/cloudsyncstatusview.h"
#include "views/common/glasscard.h"
#include "views/common/subtlebutton.h"
#include "views/common/textlabel.h"
#include "views/common/theme.h"
#include "views/profile/cloudloginformmodel.h"
#include "views/profile/profilesections.h"
#include "views/profile/profileview.h"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace tomekeeper {

namespace {

// The text colour is read from the parent's palette once, when the heading is built.
QWidget *headline(const QString &symbol, const QString &text, QWidget *parent)
{
    return TextLabel::withSymbol(symbol, text, parent->palette().color(QPalette::WindowText),
                                 Theme::font(Theme::TextStyle::Headline), parent);
}

// Style sheets take colours as text. The opacity, from 0 to 1, stands in for the colour's own
// alpha, which is not read: red 10, green 20, blue 30 at 0.12 gives "rgba(10, 20, 30, 0.12)".
QString colourText(const QColor &colour, qreal opacity)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(opacity);
}

} // namespace

// Builds both steps at once; refreshSendButton later shows or hides the second. That method also
// touches the account's buttons, so this form and buildAccount both have to be built before the
// first refresh.
QWidget *ProfileView::buildSignInForm(QWidget *parent)
{
    auto *card = new GlassCard(m_environment.preferences, 14, parent);
    card->setObjectName(QStringLiteral("cloudSignInForm"));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(14);
    layout->addWidget(new CloudSyncStatusView(m_environment.cloudSession, false, card));

    // Step 1.
    auto *stepOne = new QVBoxLayout;
    stepOne->setSpacing(8);
    stepOne->addWidget(headline(QStringLiteral("envelope"), QStringLiteral("Step 1 \u00b7 Send a code"), card));
    stepOne->addWidget(TextLabel::make(QStringLiteral("Enter your email and we\u2019ll send a six-digit sign-in code."),
                                       Theme::TextStyle::Caption, TextLabel::Tone::Secondary, card));
    m_cloudEmailField = new QLineEdit(card);
    m_cloudEmailField->setObjectName(QStringLiteral("cloudEmailField"));
    m_cloudEmailField->setAccessibleName(QStringLiteral("Account email"));
    m_cloudEmailField->setPlaceholderText(QStringLiteral("e.g. orlen@example.com"));
    m_cloudEmailField->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    stepOne->addWidget(m_cloudEmailField);
    m_sendButton = profileButton(QStringLiteral("Send Code"), "sendCodeButton", Theme::sapphire(), true, card);
    auto *sendRow = new QHBoxLayout;
    sendRow->addWidget(m_sendButton);
    sendRow->addStretch(1);
    stepOne->addLayout(sendRow);
    layout->addLayout(stepOne);
    // textEdited reports the user's own edits and not setText(), so the text prefillCloudEmail
    // puts in does not come back through here; that method sets m_cloudEmail itself.
    connect(m_cloudEmailField, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_cloudEmail = text;
        refreshSendButton();
    });
    connect(m_sendButton, &QPushButton::clicked, this, &ProfileView::sendCode);
    // Wakes the countdown at each whole second until a resend is allowed, and sleeps otherwise.
    m_sendButtonTimer = new QTimer(this);
    // Single-shot, because refreshSendButton works out a new wait after each tick.
    m_sendButtonTimer->setSingleShot(true);
    // A coarse timer may fire some percent early, which would redraw the countdown just before its
    // second has passed.
    m_sendButtonTimer->setTimerType(Qt::PreciseTimer);
    connect(m_sendButtonTimer, &QTimer::timeout, this, &ProfileView::refreshSendButton);

    // Step 2.
    m_stepTwo = new QFrame(card);
    m_stepTwo->setObjectName(QStringLiteral("cloudCodeStep"));
    // The rule names this one frame by its object name. A plain QFrame rule would also draw the
    // border around the labels inside, since QLabel is a QFrame.
    m_stepTwo->setStyleSheet(QStringLiteral("QFrame#cloudCodeStep { background: %1; border: 1px solid %2; "
                                            "border-radius: 12px; }")
                                 .arg(colourText(Theme::sapphire(), 0.12), colourText(Theme::sapphire(), 0.55)));
    auto *stepTwo = new QVBoxLayout(m_stepTwo);
    stepTwo->setContentsMargins(14, 14, 14, 14);
    stepTwo->setSpacing(10);
    stepTwo->addWidget(
        headline(QStringLiteral("number.square.fill"), QStringLiteral("Step 2 \u00b7 Enter the code"), m_stepTwo));
    stepTwo->addWidget(TextLabel::wrapping(
        QStringLiteral("Open the email from Quillory, then type or paste its six-digit code in this box."),
        Theme::TextStyle::Caption, TextLabel::Tone::Secondary, m_stepTwo));
    m_codeField = new QLineEdit(m_stepTwo);
    m_codeField->setObjectName(QStringLiteral("cloudCodeField"));
    m_codeField->setAccessibleName(QStringLiteral("Enter the six-digit sign-in code from your email"));
    m_codeField->setPlaceholderText(QStringLiteral("Enter 6-digit code"));
    QFont codeFont = font();
    codeFont.setPointSizeF(22);
    codeFont.setWeight(QFont::DemiBold);
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    m_codeField->setFont(codeFont);
    m_codeField->setAlignment(Qt::AlignCenter);
    m_codeField->setFixedSize(270, 48);
    stepTwo->addWidget(m_codeField);
    auto *verifyRow = new QHBoxLayout;
    verifyRow->setSpacing(10);
    m_verifyButton =
        profileButton(QStringLiteral("Verify Code"), "verifyCodeButton", Theme::emerald(), true, m_stepTwo);
    m_signingIn = new BusyIndicator(16, m_stepTwo);
    m_signingIn->setAccessibleName(QStringLiteral("Signing in"));
    verifyRow->addWidget(m_verifyButton);
    verifyRow->addWidget(m_signingIn);
    verifyRow->addStretch(1);
    stepTwo->addLayout(verifyRow);
    layout->addWidget(m_stepTwo);
    // The edited text goes through setCloudCode and returns to the field filtered. That write uses
    // setText(), which does not emit textEdited, so there is no loop.
    connect(m_codeField, &QLineEdit::textEdited, this, &ProfileView::setCloudCode);
    // Return reaches the field even while Verify Code is disabled, hence submitCode, which checks
    // the conditions again.
    connect(m_codeField, &QLineEdit::returnPressed, this, &ProfileView::submitCode);
    connect(m_verifyButton, &QPushButton::clicked, this, &ProfileView::verifyCode);

    layout->addWidget(TextLabel::wrapping(
        QStringLiteral("Quillory sends a six-digit code to your email. No password or browser sign-in is needed."),
        Theme::TextStyle::Caption, TextLabel::Tone::Secondary, card));
    return card;
}

// Builds the block for a signed-in user. The two name fields write to the preferences on each
// edit, without waiting for Save Cloud Profile; the three buttons share the busy state that
// refreshSendButton applies.
QWidget *ProfileView::buildAccount(QWidget *parent)
{
    auto *account = new QWidget(parent);
    account->setObjectName(QStringLiteral("cloudAccount"));
    auto *layout = new QVBoxLayout(account);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new CloudSyncStatusView(m_environment.cloudSession, false, account));
    auto *fields = new QFormLayout;
    m_signedInAs = new QLabel(account);
    m_signedInAs->setObjectName(QStringLiteral("signedInAsLine"));
    // Plain text keeps QLabel from reading markup into an account name that happens to contain
    // some.
    m_signedInAs->setTextFormat(Qt::PlainText);
    m_signedInAs->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fields->addRow(QStringLiteral("Signed in as"), m_signedInAs);
    // The connection made inside keeps the key pointer, not a copy of the string, so the key has
    // to outlive the field.
    auto field = [this, account, fields](const QString &title, const char *name, const char *key) {
        QLineEdit *edit = profileField(title, name, fields, account);
        // The same settings as About You, stored as typed.
        connect(edit, &QLineEdit::textEdited, this,
                [this, key](const QString &text) { m_environment.preferences.setValue(key, text); });
        return edit;
    };
    m_displayName = field(QStringLiteral("Display name"), "displayNameField", Preferences::profileNameKey);
    m_accountLibraryName =
        field(QStringLiteral("Library name"), "accountLibraryNameField", Preferences::profileLibraryNameKey);
    layout->addLayout(fields);

    auto *row = new QHBoxLayout;
    m_saveProfileButton =
        profileButton(QStringLiteral("Save Cloud Profile"), "saveCloudProfileButton", Theme::sapphire(), true, account);
    m_syncButton =
        profileButton(QStringLiteral("Sync Everything"), "syncEverythingButton", Theme::emerald(), false, account);
    m_signOutButton = profileButton(QStringLiteral("Sign Out"), "signOutButton", Theme::ruby(), false, account);
    m_signOutButton->setDestructive(true);
    m_accountBusy = new BusyIndicator(16, account);
    m_accountBusy->setAccessibleName(QStringLiteral("Working"));
    // The list type is spelled out because the pointers have different classes and none could be
    // deduced from them.
    for (QWidget *each :
         std::initializer_list<QWidget *>{m_saveProfileButton, m_syncButton, m_signOutButton, m_accountBusy})
        row->addWidget(each);
    row->addStretch(1);
    layout->addLayout(row);
    connect(m_saveProfileButton, &QPushButton::clicked, this, &ProfileView::saveCloudProfile);
    connect(m_syncButton, &QPushButton::clicked, this, &ProfileView::syncEverything);
    connect(m_signOutButton, &QPushButton::clicked, this, &ProfileView::signOut);
    return account;
}

// Reads the session afresh on each call. followSession compares the returned names as text, so a
// renamed block has to change in both places.
QString ProfileView::accountBlock() const
{
    const CloudSession &session = m_environment.cloudSession;
    // The client first: without one neither the account nor the form is ever shown.
    if (!session.hasBackendClient())
        return QStringLiteral("notConfigured");
    return session.isSignedIn() ? QStringLiteral("account") : QStringLiteral("signIn");
}

// Brings the screen in line with the session: picks the block, prefills the form when it newly
// appears, names the account, applies the profile of a new user and ends with refreshSendButton.
// It needs all three blocks to exist.
void ProfileView::followSession()
{
    const CloudSession &session = m_environment.cloudSession;
    const QString block = accountBlock();
    QWidget *shown = block == QLatin1String("notConfigured") ? m_notConfigured
                     : block == QLatin1String("account")     ? m_account
                                                             : m_signInForm;
    // Only the block shown takes room.
    const bool changed = shown->isHidden();
    // Whether the block was hidden had to be read before this loop, which unhides it. isHidden()
    // looks at the block's own state, so a hidden screen around it does not make it count as newly
    // shown.
    for (QWidget *each : {m_notConfigured, m_signInForm, m_account})
        each->setVisible(each == shown);
    // Prefilling at every call would put the address back while the user has just cleared the
    // field to type another.
    if (changed && shown == m_signInForm)
        prefillCloudEmail();
    m_signedInAs->setText(session.accountEmail().value_or(QStringLiteral("Quillory user")));
    // The task keyed by the signed-in user runs again whenever the id changes while the screen is shown.
    if (isVisible() && session.userID() != m_appliedUserID) {
        // Noted before the profile is applied, so a call that leads back here finds the same id
        // and does not apply it twice. While the screen is hidden nothing is noted, and the next
        // call with it visible catches up.
        m_appliedUserID = session.userID();
        applyCloudProfile();
    }
    refreshSendButton();
}

// Takes the trimmed address from the preferences, or leaves the field empty if there is none, in
// which case the send button stays disabled.
void ProfileView::prefillCloudEmail()
{
    // Only an empty field takes the profile's address; a single space is the user's own text.
    if (m_cloudEmail.isEmpty())
        m_cloudEmail =
            TextUtils::trimmedWhitespaceAndNewlines(m_environment.preferences.profileEmail().value_or(QString()));
    // setText() moves the cursor to the end and clears the undo history, so equal text is left
    // alone.
    if (m_cloudEmailField->text() != m_cloudEmail)
        m_cloudEmailField->setText(m_cloudEmail);
    refreshSendButton();
}

// The seconds are rounded up: with a code sent and 12.3 seconds to wait, the title reads "Resend
// in 13s".
QString ProfileView::sendButtonTitle() const
{
    return CloudLoginFormModel::sendButtonTitle(
        m_cloudCodeWasSent, CloudLoginFormModel::resendSecondsRemaining(m_cloudResendAvailableAt, now()));
}

// Redraws the controls of both the form and the account from m_cloudBusy, m_cloudCodeWasSent,
// m_cloudCode, m_cloudEmail and m_cloudResendAvailableAt. Code that changes one of these has to
// call this afterwards, directly or through setCloudBusy, or the screen keeps its old state.
void ProfileView::refreshSendButton()
{
    const QDateTime moment = now();
    const int remaining = CloudLoginFormModel::resendSecondsRemaining(m_cloudResendAvailableAt, moment);
    const QString title = sendButtonTitle();
    m_sendButton->setText(title);
    m_sendButton->setAccessibleName(title);
    m_sendButton->setButtonStyle({Theme::sapphire(), !m_cloudCodeWasSent, false});
    // Spaces alone do not count as an address. The trimming serves this test only; sendCode passes
    // the text on as typed.
    m_sendButton->setEnabled(!m_cloudBusy && remaining == 0 &&
                             !TextUtils::trimmedWhitespaceAndNewlines(m_cloudEmail).isEmpty());
    m_stepTwo->setVisible(m_cloudCodeWasSent);
    // This is where filtered or cleared code text gets back into the field. Writing it only when
    // it differs keeps the cursor in place while the user corrects a digit in the middle.
    if (m_codeField->text() != m_cloudCode)
        m_codeField->setText(m_cloudCode);
    // m_cloudCode has been through sanitizeCode, so its size is a count of digits.
    m_verifyButton->setEnabled(!m_cloudBusy && m_cloudCode.size() == CloudLoginFormModel::codeLength);
    // This indicator sits inside step two, so it stays unseen while the first code is being
    // requested.
    m_signingIn->setVisible(m_cloudBusy);
    for (QWidget *each : std::initializer_list<QWidget *>{m_saveProfileButton, m_syncButton, m_signOutButton})
        each->setEnabled(!m_cloudBusy);
    m_accountBusy->setVisible(m_cloudBusy);

    // The next redraw falls on the next whole second of the countdown.
    if (m_cloudCodeWasSent && remaining > 0) {
        // A remaining count above zero comes only from a set time later than this same moment, so
        // the optional holds a value and the difference is positive.
        const qint64 ahead = moment.msecsTo(*m_cloudResendAvailableAt);
        // With 12300 ms left the title shows 13 and the wait is 300 ms; at 12000 ms it shows 12
        // and the wait is 1000 ms. Without the special case a whole second would start a timer of
        // 0 ms, firing again at once.
        const qint64 untilTick = ahead % 1000 == 0 ? 1000 : ahead % 1000;
        m_sendButtonTimer->start(int(untilTick));
    } else {
        // Also drops a tick still pending when signing in or out has cleared the countdown.
        m_sendButtonTimer->stop();
    }
}

// Stores only the digits and lets the refresh write them back to the field: typing "12a4" leaves
// "124".
void ProfileView::setCloudCode(const QString &text)
{
    m_cloudCode = CloudLoginFormModel::sanitizeCode(text);
    refreshSendButton();
}

// One flag covers sending, verifying, saving and signing out, so they exclude each other. Each
// sets it before its request and clears it in the answer, on success and failure alike; a path
// that skipped the clearing would leave the buttons disabled.
void ProfileView::setCloudBusy(bool busy)
{
    m_cloudBusy = busy;
    refreshSendButton();
}

// Replaces both lines together, so passing nullopt for one removes its earlier text. Starting an
// operation with two of them clears the outcome of the last.
void ProfileView::setCloudMessages(std::optional<QString> status, std::optional<QString> error)
{
    m_cloudStatus = std::move(status);
    m_cloudError = std::move(error);
    showProfileLine(m_cloudStatusLine, m_cloudStatus);
    showProfileLine(m_cloudErrorLine, m_cloudError);
}

// Requests a code for the typed address. A failure leaves the sent flag and the resend time as
// they were, so the user can retry at once, and a failed resend keeps step two open.
void ProfileView::sendCode()
{
    if (m_cloudBusy)
        return;
    setCloudBusy(true);
    setCloudMessages(std::nullopt, std::nullopt);
    // The answer may arrive after the screen is gone. The QPointer is null by then, where a
    // captured this would dangle.
    QPointer<ProfileView> self(this);
    m_environment.cloudSession.sendCode(m_cloudEmail, [self](const std::optional<CloudFailure> &failure) {
        if (!self)
            return;
        if (failure) {
            self->setCloudMessages(std::nullopt, failure->description());
        } else {
            self->m_cloudCodeWasSent = true;
            // The wait runs from the answer, not from the click, so a slow request does not
            // shorten it.
            self->m_cloudResendAvailableAt = self->now().addSecs(CloudLoginFormModel::resendDelaySeconds);
            self->setCloudMessages(QStringLiteral("Code sent. Check your email, then enter it here."), std::nullopt);
            // Shows step two before the focus is set, since a hidden field cannot take it at once.
            self->refreshSendButton();
            self->m_codeField->setFocus();
        }
        self->setCloudBusy(false);
    });
}

// Handles Return in the code field under the same conditions that enable Verify Code; an
// incomplete code is ignored without a message.
void ProfileView::submitCode()
{
    if (m_cloudCode.size() == CloudLoginFormModel::codeLength && !m_cloudBusy)
        verifyCode();
}

// Sends the code together with the current address and the library's context. The answer also
// tells whether the local library was wiped, which selects the message shown.
void ProfileView::verifyCode()
{
    if (m_cloudBusy)
        return;
    setCloudBusy(true);
    setCloudMessages(std::nullopt, std::nullopt);
    QPointer<ProfileView> self(this);
    m_environment.cloudSession.verifyCode(
        m_cloudCode, m_cloudEmail, m_environment.context,
        [self](const std::optional<CloudFailure> &failure, bool wipedLibrary) {
            if (!self)
                return;
            if (failure) {
                // The code stays in the field for correction.
                self->setCloudMessages(std::nullopt, failure->description());
            } else {
                // These resets reach the screen through setCloudBusy below, whose refresh empties
                // the field, hides step two and stops the countdown.
                self->m_cloudCode.clear();
                self->m_cloudCodeWasSent = false;
                self->m_cloudResendAvailableAt.reset();
                // followSession applies a profile only if the user id differs from the last one
                // applied, so a sign-in that leaves it equal relies on this call.
                self->applyCloudProfile();
                self->setCloudMessages(
                    wipedLibrary ? QStringLiteral("Signed in. This computer had a different account's library saved "
                                                  "locally, so it was cleared to make room for this account's.")
                                 : QStringLiteral("Signed in. Shared loans can now sync with this account."),
                    std::nullopt);
            }
            self->setCloudBusy(false);
        });
}

// The callback is handed the view, so unlike the other operations it captures no pointer to the
// screen.
void ProfileView::saveCloudProfile()
{
    if (m_cloudBusy)
        return;
    setCloudBusy(true);
    setCloudMessages(std::nullopt, std::nullopt);
    saveProfileSettings([](ProfileView &view, const std::optional<CloudFailure> &failure) {
        if (failure)
            view.setCloudMessages(std::nullopt, failure->description());
        else
            view.setCloudMessages(QStringLiteral("Cloud profile saved."), std::nullopt);
        view.setCloudBusy(false);
    });
}

// Does not set the busy flag itself, though its button is disabled while another operation holds
// it. Without a handler set, a click does nothing.
void ProfileView::syncEverything()
{
    // The runs report to the session's sync bookkeeping, not to this screen's lines.
    if (m_syncEverything)
        m_syncEverything(m_environment.context);
}

void ProfileView::signOut()
{
    if (m_cloudBusy)
        return;
    setCloudBusy(true);
    setCloudMessages(std::nullopt, std::nullopt);
    QPointer<ProfileView> self(this);
    m_environment.cloudSession.signOut(m_environment.context, [self](const std::optional<CloudFailure> &failure) {
        if (!self)
            return;
        if (failure) {
            self->setCloudMessages(std::nullopt, failure->description());
        } else {
            // Takes the form back to its first step without a countdown, so the next sign-in
            // starts with a new code. A failed sign-out leaves both values alone.
            self->m_cloudCodeWasSent = false;
            self->m_cloudResendAvailableAt.reset();
            self->setCloudMessages(
                QStringLiteral("Signed out. Your local library is still available on this computer."), std::nullopt);
        }
        self->setCloudBusy(false);
    });
}

} // namespace tomekeeper
