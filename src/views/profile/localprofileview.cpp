/*
 * Builds a scrolling settings form in the constructor and runs backup export and restore from it.
 * Edits go from a control into Preferences; changes to the stored values come back through
 * followPreferences() and syncControls(), so the form also follows changes made elsewhere. A
 * restore runs through chooseBackup(), confirmRestore() and restorePendingBackup(), with
 * m_pendingBackup carrying the chosen backup from one step to the next. Messages from exporting,
 * reading and restoring end in setMessage(), which keeps the status line and m_message in step.
 */
#include "views/profile/localprofileview.h"

#include "platform/desktop/filemanager.h"
#include "platform/desktop/preferences.h"
#include "services/backup/backupactions.h"
#include "services/backup/backupservice.h"
#include "services/updates/updatechecker.h"
#include "views/common/destructivequestion.h"
#include "views/common/filepanels.h"
#include "views/common/symbols.h"
#include "views/common/textlabel.h"
#include "views/common/theme.h"
#include "views/profile/backupprogress.h"
#include "views/profile/creatorsupportview.h"
#include "views/profile/profilesections.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace tomekeeper {

namespace {

QString jsonFilter()
{
    return QStringLiteral("JSON (*.json)");
}

QString savePanel(QWidget *parent, const QString &proposedName)
{
    return FilePanels::save(parent, QString(), proposedName, jsonFilter());
}

// The second parameter is there only so that both panels fit the one FilePanel signature; opening
// has no name to propose.
QString openPanel(QWidget *parent, const QString &)
{
    return FilePanels::open(parent, QString(), jsonFilter());
}

// The object name identifies the button in code and style sheets, while the accessible name
// repeats the visible text for screen readers. `name` is read as Latin-1, so it has to stay plain
// ASCII-like text.
QPushButton *button(const QString &text, const char *name, QWidget *parent)
{
    auto *result = new QPushButton(text, parent);
    result->setObjectName(QString::fromLatin1(name));
    result->setAccessibleName(text);
    return result;
}

} // namespace

// The widget pointers have no initial value in the class, so every section that sets one must be
// built before syncControls() runs at the end. The two panel functions start as the native ones
// and can be replaced later through the setters.
LocalProfileView::LocalProfileView(const ViewEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , m_environment(environment)
    , m_savePanel(savePanel)
    , m_openPanel(openPanel)
{
    setObjectName(QStringLiteral("localProfileView"));
    setWindowTitle(QStringLiteral("My Profile"));

    QVBoxLayout *column = profileForm(this);
    // The layout's parent widget is the form inside the scroll area. Sections are created on it
    // rather than on the screen itself, so they scroll with the column.
    QWidget *form = column->parentWidget();

    // The edition.
    {
        auto *box = profileSection(QStringLiteral("Quillory: Hollin Edition"), form);
        auto *layout = new QVBoxLayout(box);
        auto *row = new QHBoxLayout;
        auto *icon = new QLabel(box);
        icon->setPixmap(Symbols::icon(QStringLiteral("internaldrive")).pixmap(16, 16));
        row->addWidget(icon);
        auto *stored = new QLabel(QStringLiteral("Stored only on this computer"), box);
        row->addWidget(stored, 1);
        layout->addLayout(row);
        layout->addWidget(
            TextLabel::wrapping(QStringLiteral("No account, cloud sync, online catalogue, or automatic "
                                               "updates. Add your own covers and keep a backup on another "
                                               "drive."),
                                Theme::TextStyle::Body, TextLabel::Tone::Secondary, box));
        column->addWidget(box);
    }

    // Appearance.
    {
        auto *box = profileSection(QStringLiteral("Appearance"), form);
        auto *layout = new QFormLayout(box);
        m_theme = new QComboBox(box);
        m_theme->setObjectName(QStringLiteral("themePicker"));
        m_theme->setAccessibleName(QStringLiteral("Theme"));
        // Each row carries its stored value as item data beside the visible title. Choosing the
        // second row stores "classic", not "Classic", and syncControls() finds the row again by
        // that same value, so a title can be reworded without touching saved settings.
        m_theme->addItem(QStringLiteral("Stained Glass"), QStringLiteral("stainedGlass"));
        m_theme->addItem(QStringLiteral("Classic"), QStringLiteral("classic"));
        auto *label = new QLabel(QStringLiteral("Theme"), box);
        label->setBuddy(m_theme);
        layout->addRow(label, m_theme);
        // Only the user's own choice is stored, so an untouched setting stays unwritten.
        connect(m_theme, &QComboBox::activated, this, [this](int index) {
            m_environment.preferences.setValue(Preferences::appearanceStyleKey, m_theme->itemData(index));
        });
        column->addWidget(box);
    }

    // About You.
    {
        auto *box = profileSection(QStringLiteral("About You"), form);
        auto *layout = new QFormLayout(box);
        // The field is wired to textEdited, which Qt emits for typing but not for setText(), so
        // filling the field from syncControls() does not write the name back.
        m_name = profileField(QStringLiteral("Your name"), "nameField", layout, box);
        m_name->setPlaceholderText(QStringLiteral("Your name"));
        // Stored exactly as typed; the readers trim it.
        connect(m_name, &QLineEdit::textEdited, this,
                [this](const QString &text) { m_environment.preferences.setValue(Preferences::profileNameKey, text); });
        column->addWidget(box);
    }

    // Lending.
    {
        auto *box = profileSection(QStringLiteral("Lending"), form);
        auto *layout = new QFormLayout(box);
        m_weeks = profileLendingPicker(m_environment.preferences, layout, box);
        column->addWidget(box);
    }

    // Backups.
    {
        auto *box = profileSection(QStringLiteral("Backups"), form);
        auto *layout = new QVBoxLayout(box);
        auto *exportButton = button(QStringLiteral("Export Backup\u2026"), "exportBackupButton", box);
        auto *restoreButton = button(QStringLiteral("Restore Backup\u2026"), "restoreBackupButton", box);
        auto *revealButton = button(QStringLiteral("Show Daily Backups"), "showDailyBackupsButton", box);
        // Each button gets a row of its own with a stretch behind it; placed straight in the
        // column, it would be widened to the full width of the section.
        for (QPushButton *each : {exportButton, restoreButton, revealButton}) {
            auto *row = new QHBoxLayout;
            row->addWidget(each);
            row->addStretch(1);
            layout->addLayout(row);
        }
        connect(exportButton, &QPushButton::clicked, this, &LocalProfileView::exportBackup);
        connect(restoreButton, &QPushButton::clicked, this, &LocalProfileView::chooseBackup);
        connect(revealButton, &QPushButton::clicked, this, &LocalProfileView::revealBackups);
        layout->addWidget(TextLabel::wrapping(
            QStringLiteral("Backups include books, wishlist entries, contacts, lending history, borrowed books, and "
                           "saved covers. Restoring replaces this edition\u2019s library, never your other Quillory "
                           "app."),
            Theme::TextStyle::Caption, TextLabel::Tone::Secondary, box));
        m_status = new QLabel(box);
        m_status->setObjectName(QStringLiteral("backupStatusLine"));
        m_status->setWordWrap(true);
        // Plain text keeps Qt from guessing at rich text, so a message holding a file name with
        // angle brackets shows exactly those characters.
        m_status->setTextFormat(Qt::PlainText);
        m_status->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // Hidden until setMessage() has something to show, so the empty label takes no space in
        // the layout.
        m_status->setVisible(false);
        layout->addWidget(m_status);
        column->addWidget(box);
    }

    // Library.
    {
        auto *box = profileSection(QStringLiteral("Library"), form);
        auto *layout = new QHBoxLayout(box);
        auto *trash = button(QStringLiteral("Recently Deleted"), "recentlyDeletedButton", box);
        layout->addWidget(trash);
        layout->addStretch(1);
        connect(trash, &QPushButton::clicked, this, &LocalProfileView::showRecentlyDeleted);
        column->addWidget(box);
    }

    // About & Support.
    {
        auto *box = profileSection(QStringLiteral("About & Support"), form);
        auto *layout = new QVBoxLayout(box);
        m_version = TextLabel::wrapping(versionText(), Theme::TextStyle::Caption, TextLabel::Tone::Secondary, box);
        m_version->setObjectName(QStringLiteral("versionLine"));
        layout->addWidget(m_version);
        layout->addSpacing(4);
        layout->addWidget(new CreatorSupportView(false, true, box));
        layout->addSpacing(4);
        auto *walkthrough = button(QStringLiteral("Show Quick Walkthrough"), "showWalkthroughButton", box);
        auto *row = new QHBoxLayout;
        row->addWidget(walkthrough);
        row->addStretch(1);
        layout->addLayout(row);
        connect(walkthrough, &QPushButton::clicked, this, &LocalProfileView::showWalkthrough);
        column->addWidget(box);
    }
    // Takes up the spare height in a tall window, so the sections stay together at the top.
    column->addStretch(1);

    // The first fill happens before the connection is made and needs all the controls to exist.
    // From then on the changed signal keeps them current.
    syncControls();
    connect(&m_environment.preferences, &Preferences::changed, this, &LocalProfileView::followPreferences);
}

LocalProfileView::~LocalProfileView() = default;

QString LocalProfileView::versionText()
{
    return QStringLiteral("Made by Corvane \u00b7 Version ") + UpdateChecker::currentVersion();
}

// Copies the stored values into the controls. Setting an index from code does not emit
// QComboBox::activated, so refreshing the theme picker never counts as the user's choice and
// writes nothing.
void LocalProfileView::syncControls()
{
    const Preferences &preferences = m_environment.preferences;
    // A stored value that matches no row leaves the picker without a selection; it is kept until the user picks.
    m_theme->setCurrentIndex(m_theme->findData(preferences.appearanceStyle()));
    // Works by item data as above: findData() gives -1 when no row carries the stored number of
    // weeks, and setCurrentIndex(-1) clears the selection.
    m_weeks->setCurrentIndex(m_weeks->findData(preferences.defaultLendingWeeks()));
    // setText() moves the cursor to the end and drops the undo history. Skipping it when the text
    // already matches keeps the cursor in place when the user's own edit comes back through the
    // changed signal.
    if (m_name->text() != preferences.profileName())
        m_name->setText(preferences.profileName());
}

// Reacts to the three settings this form shows and ignores other keys. A match refreshes all three
// controls, which is harmless because those that already agree do not change.
void LocalProfileView::followPreferences(const QString &key)
{
    if (key == QLatin1String(Preferences::appearanceStyleKey) ||
        key == QLatin1String(Preferences::defaultLendingWeeksKey) || key == QLatin1String(Preferences::profileNameKey))
        syncControls();
}

// An absent message hides the line. A present but empty string still counts as a message and
// leaves the line visible, so callers pass std::nullopt to clear it.
void LocalProfileView::setMessage(std::optional<QString> message)
{
    m_message = std::move(message);
    m_status->setText(m_message.value_or(QString()));
    m_status->setVisible(m_message.has_value());
}

// Cancelling the panel returns before anything is written and leaves the previous status message
// standing.
void LocalProfileView::exportBackup()
{
    const QString path = m_savePanel(this, BackupActions::exportFileName());
    if (path.isEmpty())
        return;
    BackupProgress::exportBackup(this, m_environment.context, path,
                                 [this](const QString &message) { setMessage(message); });
}

void LocalProfileView::chooseBackup()
{
    const QString path = m_openPanel(this, QString());
    if (path.isEmpty())
        return;
    // The message and the backup are tested separately, since a result may hold either. Without a
    // message the old status text stays; without a backup no question is asked and an earlier
    // pending one is untouched.
    BackupProgress::readBackup(this, path, [this](BackupActions::Chosen chosen) {
        if (chosen.message)
            setMessage(chosen.message);
        if (!chosen.backup)
            return;
        m_pendingBackup = std::move(chosen.backup);
        confirmRestore();
    });
}

// Expects m_pendingBackup to be filled already. An earlier question still around is scheduled for
// deletion first, and since m_confirmation is a QPointer, it turns null by itself when its box is
// destroyed.
void LocalProfileView::confirmRestore()
{
    if (m_confirmation)
        m_confirmation->deleteLater();
    // The question is the dialog's own text too: a window title alone is not seen everywhere.
    const DestructiveQuestion ask = DestructiveQuestion::make(
        this, QStringLiteral("restoreConfirmation"), BackupActions::confirmationTitle(),
        BackupActions::confirmationMessage(), QStringLiteral("Restore Backup"), QStringLiteral("confirmRestoreButton"));
    QMessageBox *box = ask.box;
    QPushButton *restore = ask.action;
    restore->setAccessibleName(QStringLiteral("Restore Backup"));
    m_confirmation = box;
    // Any way of closing the dialog other than "Restore Backup" drops the chosen backup.
    connect(box, &QMessageBox::finished, this, [this, box, restore] {
        // The box is asked which button closed it, so Escape or Cancel fails this comparison and
        // falls through to the reset. After a confirmed restore the reset finds the optional
        // already empty.
        if (box->clickedButton() == restore)
            restorePendingBackup();
        m_pendingBackup.reset();
    });
    // open() returns at once instead of waiting for an answer, which is why the decision is
    // handled in the finished connection above.
    box->open();
}

// Can also be called from outside the dialog, so it does nothing when no backup is waiting.
void LocalProfileView::restorePendingBackup()
{
    if (!m_pendingBackup)
        return;
    const BackupActions::ChosenBackup backup = std::move(*m_pendingBackup);
    // Moving the value out does not empty the optional, so it is reset explicitly. It happens
    // before the restore starts, so a second call finds nothing to run.
    m_pendingBackup.reset();
    BackupProgress::restore(this, backup, m_environment.context, m_environment.reminders,
                            [this](const QString &message) { setMessage(message); });
}

void LocalProfileView::revealBackups()
{
    // The folder is not created here; the first daily backup or restore makes it.
    FileManager::reveal(BackupService::backupsFolderPath());
}

// The sheet is shared with the other profile screen; this one only lends its environment and acts
// as the parent.
void LocalProfileView::showRecentlyDeleted()
{
    openRecentlyDeletedSheet(m_environment, this);
}

void LocalProfileView::showWalkthrough()
{
    openWalkthroughSheet(m_environment.preferences, this);
}

} // namespace tomekeeper
