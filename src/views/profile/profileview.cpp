/*
 * Lays out the profile screen as one scrolling column of grouped boxes and ties its controls to
 * the stored preferences and the cloud session. A control does not update its neighbours itself:
 * it writes a preference, the change signal reaches followPreferences, dependent values are worked
 * out there, and syncControls copies the stored state back into the widgets. Showing the screen
 * settles the local values first and then lets the cloud profile overwrite them. The free
 * functions at the top build the common pieces, so that boxes, captions, status lines and fields
 * share one look.
 */
#include "views/profile/profileview.h"

#include "models/loanperiodsettings.h"
#include "models/textutils.h"
#include "platform/desktop/preferences.h"
#include "services/cloud/cloudsession.h"
#include "views/common/subtlebutton.h"
#include "views/common/textlabel.h"
#include "views/common/theme.h"
#include "views/profile/profilerules.h"
#include "views/profile/profilesections.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tomekeeper {

// Nests a form widget in a frameless scroll area and returns the layout inside the form, not the
// one on the screen. Callers reach the form itself through parentWidget(), as the constructor
// does.
QVBoxLayout *profileForm(QWidget *screen)
{
    auto *outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(screen);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *form = new QWidget(scroll);
    form->setObjectName(QStringLiteral("profileForm"));
    scroll->setWidget(form);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(16);
    return column;
}

// The title is used in two spellings: "Backups & Restore" becomes "Backups && Restore" for the
// box, which draws a single "&", while the accessible name keeps the plain text.
QGroupBox *profileSection(const QString &title, QWidget *parent)
{
    // A lone "&" would be taken for a mnemonic.
    auto *box = new QGroupBox(QString(title).replace(u'&', QStringLiteral("&&")), parent);
    box->setAccessibleName(title);
    return box;
}

QVBoxLayout *profileColumn(QWidget *box)
{
    auto *column = new QVBoxLayout(box);
    column->setSpacing(8);
    return column;
}

QLabel *profileHelpText(const QString &text, QWidget *parent)
{
    return TextLabel::wrapping(text, Theme::TextStyle::Caption, TextLabel::Tone::Secondary, parent);
}

// Starts hidden and empty; showProfileLine later fills and reveals it. The colour is fixed here by
// failure, so success and error need a line each, as in the Cloud Account box.
QLabel *profileStatusLine(const char *name, bool failure, QWidget *parent)
{
    auto *line = new QLabel(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setWordWrap(true);
    // QLabel would otherwise guess the format, and a message with angle brackets could be rendered
    // instead of shown as written.
    line->setTextFormat(Qt::PlainText);
    line->setFont(Theme::font(Theme::TextStyle::Callout));
    line->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, failure ? Theme::systemRed() : Theme::systemGreen());
    line->setPalette(palette);
    line->setVisible(false);
    return line;
}

// Presence decides visibility, not length: nullopt clears and hides the line, while an empty
// string would leave a blank line showing.
void showProfileLine(QLabel *line, const std::optional<QString> &text)
{
    line->setText(text.value_or(QString()));
    line->setVisible(text.has_value());
}

QLineEdit *profileField(const QString &title, const char *name, QFormLayout *layout, QWidget *box)
{
    auto *edit = new QLineEdit(box);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setAccessibleName(title);
    auto *label = new QLabel(title, box);
    label->setBuddy(edit);
    layout->addRow(label, edit);
    return edit;
}

// Each row carries its number of weeks as item data, and that number is stored rather than the
// row's position, so rows can be reordered without disturbing saved settings. The preferences are
// held by reference and must outlive the picker.
QComboBox *profileLendingPicker(Preferences &preferences, QFormLayout *layout, QWidget *box)
{
    auto *picker = new QComboBox(box);
    picker->setObjectName(QStringLiteral("lendingPeriodPicker"));
    picker->setAccessibleName(QStringLiteral("Default lending period"));
    for (const LoanPeriodOption &option : LoanPeriodSettings::options())
        picker->addItem(option.label, option.weeks);
    auto *label = new QLabel(QStringLiteral("Default lending period"), box);
    label->setBuddy(picker);
    layout->addRow(label, picker);
    // activated reports a choice made by the user and stays silent on setCurrentIndex, so
    // syncControls can move the marker without writing the value back. With the picker as context,
    // the connection ends with it.
    QObject::connect(picker, &QComboBox::activated, picker, [&preferences, picker](int index) {
        preferences.setValue(Preferences::defaultLendingWeeksKey, picker->itemData(index));
    });
    return picker;
}

SubtleButton *profileButton(const QString &text, const char *name, const QColor &tint, bool prominent, QWidget *parent)
{
    auto *button = new SubtleButton(text, SubtleButtonStyle{tint, prominent, false}, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(text);
    return button;
}

// Builds the sections, fills them, and connects the signals last. The order matters: syncControls,
// which followPreferences also ends in, uses the widgets without a null check, apart from the
// cloud e-mail field.
ProfileView::ProfileView(const ViewEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , m_environment(environment)
{
    setObjectName(QStringLiteral("profileView"));
    setWindowTitle(QStringLiteral("My Profile"));

    QVBoxLayout *column = profileForm(this);
    QWidget *form = column->parentWidget();

    column->addWidget(buildAppearance(form));
    column->addWidget(buildAboutYou(form));
    column->addWidget(buildCloudAccount(form));
    column->addWidget(buildLending(form));
    column->addWidget(buildEmail(form));
    column->addWidget(buildHowThisIsUsed(form));
    column->addWidget(buildBackups(form));
    column->addWidget(buildTidyUp(form));
    column->addWidget(buildQuillory(form));
    column->addStretch(1);

    // Seeds the comparison in lendingPeriodReaction. Left at 0, the first notification about an
    // unchanged period could pass for a change and, when signed in, be saved to the cloud.
    m_lastWeeks = m_environment.preferences.defaultLendingWeeks();
    syncControls();
    followSession();
    connect(&m_environment.preferences, &Preferences::changed, this, &ProfileView::followPreferences);
    connect(&m_environment.cloudSession, &CloudSession::changed, this, &ProfileView::followSession);
}

ProfileView::~ProfileView() = default;

// Neither button marks itself when clicked. syncControls highlights the one whose name equals the
// stored style, so the strings written here must match the ones compared there.
QWidget *ProfileView::buildAppearance(QWidget *parent)
{
    auto *box = profileSection(QStringLiteral("Appearance"), parent);
    auto *layout = profileColumn(box);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    m_stainedGlass = profileButton(QStringLiteral("Stained Glass"), "stainedGlassButton", Theme::violet(), false, box);
    m_classic = profileButton(QStringLiteral("Classic"), "classicButton", Theme::sapphire(), false, box);
    row->addWidget(m_stainedGlass);
    row->addWidget(m_classic);
    row->addStretch(1);
    layout->addLayout(row);
    connect(m_stainedGlass, &QPushButton::clicked, this, [this] {
        m_environment.preferences.setValue(Preferences::appearanceStyleKey, QStringLiteral("stainedGlass"));
    });
    connect(m_classic, &QPushButton::clicked, this,
            [this] { m_environment.preferences.setValue(Preferences::appearanceStyleKey, QStringLiteral("classic")); });
    m_appearanceHelp = profileHelpText(QString(), box);
    m_appearanceHelp->setObjectName(QStringLiteral("appearanceHelp"));
    layout->addWidget(m_appearanceHelp);
    return box;
}

QWidget *ProfileView::buildAboutYou(QWidget *parent)
{
    auto *box = profileSection(QStringLiteral("About You"), parent);
    auto *layout = new QFormLayout(box);
    auto field = [box, layout](const QString &title, const QString &placeholder, const char *name) {
        QLineEdit *edit = profileField(title, name, layout, box);
        edit->setPlaceholderText(placeholder);
        return edit;
    };
    m_name = field(QStringLiteral("Your name"), QStringLiteral("e.g. Orlen"), "nameField");
    m_libraryName = field(QStringLiteral("Library name"), QStringLiteral("e.g. Orlen's Library"), "libraryNameField");
    m_startsAs = TextLabel::make(QString(), Theme::TextStyle::Caption, TextLabel::Tone::Secondary, box);
    m_startsAs->setObjectName(QStringLiteral("startsAsLine"));
    m_startsAs->setWordWrap(true);
    layout->addRow(QString(), m_startsAs);
    m_email = field(QStringLiteral("Your email"), QStringLiteral("e.g. orlen@example.com"), "emailField");
    // Stored exactly as typed; the readers trim.
    connect(m_name, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_environment.preferences.setValue(Preferences::profileNameKey, text); });
    // textEdited comes from the user's own edits and not from setText. With textChanged, filling a
    // field in syncControls would write the value back and start another round.
    connect(m_libraryName, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_environment.preferences.setValue(Preferences::profileLibraryNameKey, text);
    });
    connect(m_email, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_environment.preferences.setValue(Preferences::profileEmailKey, text); });
    return box;
}

// Puts the three account blocks in one container, all hidden at first; accountBlock names the one
// that applies. The two message lines sit outside the blocks, so hiding a block does not take its
// message away.
QWidget *ProfileView::buildCloudAccount(QWidget *parent)
{
    auto *box = profileSection(QStringLiteral("Cloud Account"), parent);
    auto *layout = profileColumn(box);
    m_accountBlocks = new QWidget(box);
    m_accountBlocks->setObjectName(QStringLiteral("cloudAccountBlocks"));

    m_notConfigured = new QWidget(m_accountBlocks);
    m_notConfigured->setObjectName(QStringLiteral("cloudNotConfigured"));
    {
        auto *notice = new QVBoxLayout(m_notConfigured);
        notice->setContentsMargins(0, 0, 0, 0);
        const QColor secondary = palette().color(QPalette::PlaceholderText);
        notice->addWidget(TextLabel::withSymbol(QStringLiteral("cloud.slash"),
                                                QStringLiteral("Cloud sharing is not configured in this build."),
                                                secondary, Theme::font(Theme::TextStyle::Body), m_notConfigured));
        notice->addWidget(profileHelpText(
            QStringLiteral("Add the QUILLORY_SUPABASE_URL and QUILLORY_SUPABASE_PUBLISHABLE_KEY values to the build's "
                           "configuration, then rebuild the app."),
            m_notConfigured));
    }
    m_signInForm = buildSignInForm(m_accountBlocks);
    m_account = buildAccount(m_accountBlocks);
    auto *blocks = new QVBoxLayout(m_accountBlocks);
    blocks->setContentsMargins(0, 0, 0, 0);
    for (QWidget *block : {m_notConfigured, m_signInForm, m_account}) {
        block->setVisible(false);
        blocks->addWidget(block);
    }
    layout->addWidget(m_accountBlocks);

    m_cloudStatusLine = profileStatusLine("cloudStatusLine", false, box);
    m_cloudErrorLine = profileStatusLine("cloudErrorLine", true, box);
    layout->addWidget(m_cloudStatusLine);
    layout->addWidget(m_cloudErrorLine);
    return box;
}

QWidget *ProfileView::buildLending(QWidget *parent)
{
    auto *box = profileSection(QStringLiteral("Lending"), parent);
    auto *layout = new QFormLayout(box);
    m_weeks = profileLendingPicker(m_environment.preferences, layout, box);
    layout->addRow(profileHelpText(QStringLiteral("When you lend a book, the due date is pre-filled this far out. You "
                                                  "can always change it (or turn it off) for any single loan."),
                                   box));
    return box;
}

QWidget *ProfileView::buildEmail(QWidget *parent)
{
    auto *box = profileSection(QStringLiteral("Email"), parent);
    auto *layout = new QFormLayout(box);
    m_emailMethod = new QComboBox(box);
    m_emailMethod->setObjectName(QStringLiteral("emailMethodPicker"));
    m_emailMethod->setAccessibleName(QStringLiteral("Write emails using"));
    // The row text is for display and the value is what gets stored. syncControls finds the row
    // again by that value and picks the explanation below from it.
    for (const ProfileRules::EmailMethod &each : ProfileRules::emailMethods())
        m_emailMethod->addItem(QString::fromUtf8(each.row), QString::fromLatin1(each.value));
    auto *label = new QLabel(QStringLiteral("Write emails using"), box);
    label->setBuddy(m_emailMethod);
    layout->addRow(label, m_emailMethod);
    m_emailMethodHelp = profileHelpText(QString(), box);
    m_emailMethodHelp->setObjectName(QStringLiteral("emailMethodHelp"));
    layout->addRow(m_emailMethodHelp);
    connect(m_emailMethod, &QComboBox::activated, this, [this](int index) {
        m_environment.preferences.setValue(Preferences::emailMethodKey, m_emailMethod->itemData(index));
    });
    return box;
}

QWidget *ProfileView::buildHowThisIsUsed(QWidget *parent)
{
    auto *box = new QGroupBox(parent);
    box->setAccessibleName(QStringLiteral("How this is used"));
    auto *layout = profileColumn(box);
    layout->setContentsMargins(layout->contentsMargins() + QMargins(0, 4, 0, 4));
    auto *title = new QLabel(QStringLiteral("How this is used"), box);
    title->setFont(Theme::font(Theme::TextStyle::Subheadline, QFont::Bold));
    layout->addWidget(title);
    m_howLibrary = TextLabel::wrapping(QString(), Theme::TextStyle::Callout, TextLabel::Tone::Secondary, box);
    m_howLibrary->setObjectName(QStringLiteral("howThisIsUsedLine"));
    layout->addWidget(m_howLibrary);
    layout->addWidget(TextLabel::wrapping(
        QStringLiteral("Your name and email are also included when you share your library file, so friends who "
                       "import it can send you an \u201cAsk to Borrow\u201d email. Nothing is shared until you send "
                       "someone the file yourself."),
        Theme::TextStyle::Callout, TextLabel::Tone::Secondary, box));
    return box;
}

QWidget *ProfileView::buildQuillory(QWidget *parent)
{
    auto *box = profileSection(QStringLiteral("Quillory"), parent);
    auto *layout = profileColumn(box);
    auto *walkthrough =
        profileButton(QStringLiteral("Show Quick Walkthrough"), "showWalkthroughButton", Theme::sapphire(), false, box);
    walkthrough->setSymbol(QStringLiteral("questionmark.circle"));
    auto *row = new QHBoxLayout;
    row->addWidget(walkthrough);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addWidget(TextLabel::make(
        QStringLiteral("A short refresher on adding books, organizing your shelf, lending, and cloud sync."),
        Theme::TextStyle::Caption, TextLabel::Tone::Secondary, box));
    connect(walkthrough, &QPushButton::clicked, this, &ProfileView::showWalkthrough);
    return box;
}

QString ProfileView::suggestedLibraryName() const
{
    return ProfileRules::suggestedLibraryName(m_environment.preferences.profileName());
}

void ProfileView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window coming back from the task bar is no new appearance of the screen.
    if (event->spontaneous())
        return;
    // Local values are settled first, so that a cloud profile, when there is one, has the last
    // word.
    appearanceReaction();
    // The task keyed by the signed-in user: each appearance runs it again.
    m_appliedUserID = m_environment.cloudSession.userID();
    applyCloudProfile();
    // Comes last, after applyCloudProfile has had its chance to set the address, and only while
    // the sign-in form is the block that applies.
    if (accountBlock() == QLatin1String("signIn"))
        prefillCloudEmail();
}

// Normalizes the lending period and settles whether the library name follows the user's name. A
// library name already present is kept: if the suggestion is "Orlen's Library", a stored "Orlen's
// Library" turns following on and a stored "The Attic" turns it off. A blank one turns following
// on and is filled with the suggestion, unless that is blank too.
void ProfileView::appearanceReaction()
{
    Preferences &preferences = m_environment.preferences;
    const qint64 weeks = LoanPeriodSettings::normalizedWeeks(preferences.defaultLendingWeeks());
    preferences.setValue(Preferences::defaultLendingWeeksKey, weeks);
    const QString libraryName = preferences.profileLibraryName().value_or(QString());
    const QString suggestion = suggestedLibraryName();
    if (!libraryName.isEmpty()) {
        preferences.setValue(libraryNameIsAutomaticKey, libraryName == suggestion);
        return;
    }
    preferences.setValue(libraryNameIsAutomaticKey, true);
    if (!suggestion.isEmpty())
        preferences.setValue(Preferences::profileLibraryNameKey, suggestion);
}

// Works out what follows from one changed key. Writes made here come back as further calls, and
// the name chain ends because the library-name branch writes just the flag, which has no branch. A
// new name, for example, stores a new suggestion, the library-name branch finds the two equal, and
// the flag stays true.
void ProfileView::followPreferences(const QString &key)
{
    Preferences &preferences = m_environment.preferences;
    if (key == QLatin1String(Preferences::profileNameKey)) {
        // The name reaction.
        if (preferences.value(libraryNameIsAutomaticKey).toBool())
            preferences.setValue(Preferences::profileLibraryNameKey, suggestedLibraryName());
    } else if (key == QLatin1String(Preferences::profileLibraryNameKey)) {
        // The library-name reaction: typing the suggestion back makes the name follow again.
        const QString libraryName = preferences.profileLibraryName().value_or(QString());
        // Clearing the field while there is a suggestion turns the flag off, so the field can stay
        // blank while the user types another name. appearanceReaction turns it on again if the
        // field is still blank when the screen next appears.
        preferences.setValue(libraryNameIsAutomaticKey,
                             TextUtils::trimmedWhitespaceAndNewlines(libraryName) == suggestedLibraryName());
    } else if (key == QLatin1String(Preferences::profileEmailKey)) {
        // The sign-in address follows the profile e-mail, replacing what was typed in the sign-in
        // form; syncControls below carries it into that field.
        m_cloudEmail = TextUtils::trimmedWhitespaceAndNewlines(preferences.profileEmail().value_or(QString()));
    } else if (key == QLatin1String(Preferences::defaultLendingWeeksKey)) {
        lendingPeriodReaction();
    }
    syncControls();
}

void ProfileView::lendingPeriodReaction()
{
    Preferences &preferences = m_environment.preferences;
    const qint64 weeks = preferences.defaultLendingWeeks();
    if (weeks == m_lastWeeks)
        return;
    const qint64 period = LoanPeriodSettings::normalizedWeeks(weeks);
    // m_lastWeeks is left alone here so that the second run can judge the corrected value. If it
    // is 4 and the stored value normalizes to 4, that run stops at the first test and nothing is
    // saved; if it is 2, that run goes on with 4.
    if (period != weeks) {
        // Storing the period is itself a change, which runs this reaction again.
        preferences.setValue(Preferences::defaultLendingWeeksKey, period);
        return;
    }
    // Recorded before the sign-in test, so a period chosen while signed out counts as handled and
    // a later notification with the same value does not send it.
    m_lastWeeks = weeks;
    if (!m_environment.cloudSession.isSignedIn())
        return;
    saveLendingPreference();
}

void ProfileView::saveLendingPreference()
{
    // Sets its line without clearing the other, so an earlier action's message stays beside it.
    saveProfileSettings([](ProfileView &view, const std::optional<CloudFailure> &failure) {
        if (failure)
            view.setCloudMessages(view.m_cloudStatus, failure->description());
        else
            view.setCloudMessages(QStringLiteral("Default lending period saved."), view.m_cloudError);
    });
}

// Sends the name, library name and lending period together, whichever of them changed, with the
// values read at the moment of the call. finished is skipped once the screen is gone.
void ProfileView::saveProfileSettings(std::function<void(ProfileView &, const std::optional<CloudFailure> &)> finished)
{
    const Preferences &preferences = m_environment.preferences;
    // The session holds the save (one at a time, the newest waiting), so it finishes after the screen is
    // gone; only its message needs the screen.
    QPointer<ProfileView> self(this);
    // The callback owns a copy of finished and a QPointer that turns null when the view is
    // destroyed; a raw this could dangle by the time the session answers.
    m_environment.cloudSession.saveProfile(
        preferences.profileName(), preferences.profileLibraryName().value_or(QString()),
        preferences.defaultLendingWeeks(), [self, finished](const std::optional<CloudFailure> &failure) {
            if (self)
                finished(*self, failure);
        });
}

// Copies the cloud profile over the local settings. A missing or empty name in the profile leaves
// the local one standing, while the lending period is taken over in any case. Without a profile,
// the account's address is used, provided the sign-in address is still blank.
void ProfileView::applyCloudProfile()
{
    Preferences &preferences = m_environment.preferences;
    const CloudSession &session = m_environment.cloudSession;
    if (const std::optional<CloudProfile> &profile = session.profile()) {
        m_cloudEmail = profile->email;
        // The name goes in before the library name: storing it may make followPreferences write
        // the suggested library name, and the profile's own library name must come after that to
        // win.
        if (profile->displayName && !profile->displayName->isEmpty())
            preferences.setValue(Preferences::profileNameKey, *profile->displayName);
        if (profile->libraryName && !profile->libraryName->isEmpty())
            preferences.setValue(Preferences::profileLibraryNameKey, *profile->libraryName);
        preferences.setValue(Preferences::defaultLendingWeeksKey,
                             LoanPeriodSettings::normalizedWeeks(profile->defaultLendingWeeks));
    } else if (m_cloudEmail.isEmpty() && session.accountEmail()) {
        m_cloudEmail = *session.accountEmail();
    }
    // Needed even when no preference changed: m_cloudEmail is a plain member, so setting it sends
    // no signal.
    syncControls();
}

void ProfileView::syncControls()
{
    const Preferences &preferences = m_environment.preferences;
    const QString style = preferences.appearanceStyle();
    const bool stainedGlass = style == QLatin1String("stainedGlass");
    // At most one of the two is prominent; a stored style equal to neither leaves both plain.
    m_stainedGlass->setButtonStyle({Theme::violet(), stainedGlass, false});
    m_classic->setButtonStyle({Theme::sapphire(), style == QLatin1String("classic"), false});
    m_appearanceHelp->setText(ProfileRules::appearanceHelp(style));

    const QString name = preferences.profileName();
    const QString libraryName = preferences.profileLibraryName().value_or(QString());
    // The name stands in two fields, and this keeps them equal. setText puts the cursor at the
    // end, so a field that already matches is skipped; otherwise the cursor would jump while the
    // user types in the middle of a name.
    for (QLineEdit *edit : {m_name, m_displayName}) {
        if (edit->text() != name)
            edit->setText(name);
    }
    for (QLineEdit *edit : {m_libraryName, m_accountLibraryName}) {
        if (edit->text() != libraryName)
            edit->setText(libraryName);
    }
    const QString email = preferences.profileEmail().value_or(QString());
    if (m_email->text() != email)
        m_email->setText(email);
    m_startsAs->setText(ProfileRules::startsAsText(suggestedLibraryName()));

    // A stored value that matches no row leaves its picker unmarked; it is kept until the user picks.
    m_weeks->setCurrentIndex(m_weeks->findData(preferences.defaultLendingWeeks()));
    const QString method = preferences.emailMethod();
    m_emailMethod->setCurrentIndex(m_emailMethod->findData(method));
    m_emailMethodHelp->setText(ProfileRules::emailMethodExplanation(method));

    m_howLibrary->setText(ProfileRules::howThisIsUsedText(libraryName, name));

    // This field alone is tested for null; the widgets used above must exist before the first
    // call.
    if (m_cloudEmailField) {
        if (m_cloudEmailField->text() != m_cloudEmail)
            m_cloudEmailField->setText(m_cloudEmail);
        // The address may have come from About You's field: Send Code follows it at once.
        refreshSendButton();
    }
}

} // namespace tomekeeper
