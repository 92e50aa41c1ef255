/*
 * Builds the sheet's widgets once, then keeps them in step with the import: user actions go
 * straight to the import's setters, its changed signal leads to refresh(), and refresh() writes
 * the state back into the widgets. The id recorded at construction decides throughout whether the
 * import still holds this sheet's list; once it does not, nothing is redrawn or cancelled. Storing
 * starts from the Add button, and the end of the pending list then closes the sheet. The friend
 * section and the progress bar come and go with the state, which resizes the sheet.
 */
#include "views/addbooks/dropimportdestinationsheet.h"

#include "buildconfig.h"
#include "models/friendlibrary.h"
#include "views/common/actiontile.h"
#include "views/common/glasscard.h"
#include "views/common/painting.h"
#include "views/common/sheetbuttons.h"
#include "views/common/subtlebutton.h"
#include "views/common/symbols.h"
#include "views/common/textlabel.h"
#include "views/common/theme.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace tomekeeper {

namespace {
constexpr int sheetWidth = 440;
constexpr int sheetPadding = 24;
constexpr int sheetSpacing = 16;
constexpr int cardSpacing = 12;
constexpr int friendSectionRadius = 12;
constexpr int friendSectionPadding = 14;
constexpr int friendSectionSpacing = 10;

} // namespace

DropImportDestinationSheet::DropImportDestinationSheet(BookListDropImport &import, Preferences &preferences,
                                                       QWidget *parent)
    : QDialog(parent)
    , m_import(&import)
    , m_cards(new QButtonGroup(this))
{
    // Recorded once and compared from then on by isShowingOwnImport(). With no pending list the id
    // stays null, and the refresh() that ends this constructor draws nothing.
    if (import.pendingDroppedImport())
        m_importID = import.pendingDroppedImport()->id;
    setObjectName(QStringLiteral("dropImportDestinationSheet"));
    setWindowTitle(QStringLiteral("Add These Books"));
    setAccessibleName(QStringLiteral("Add These Books"));
    setWindowModality(Qt::WindowModal);
    // With the width fixed, adjustSize() in refresh() can change only the height.
    setFixedWidth(sheetWidth);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(sheetPadding, sheetPadding, sheetPadding, sheetPadding);
    layout->setSpacing(sheetSpacing);

    // Header: the title with its symbol, and what was found.
    auto *header = new QVBoxLayout;
    header->setSpacing(4);
    const QFont titleFont = Theme::font(Theme::TextStyle::Title3, QFont::DemiBold);
    const QColor titleColor = Theme::readableOn(Theme::sapphire(), palette().color(QPalette::Window), 3.0);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addStretch();
    auto *symbol = new QLabel(this);
    symbol->setObjectName(QStringLiteral("dropImportTitleSymbol"));
    const int symbolSize = QFontMetrics(titleFont).height();
    symbol->setPixmap(
        Symbols::pixmap(QStringLiteral("text.book.closed.fill"), symbolSize, titleColor, devicePixelRatioF()));
    titleRow->addWidget(symbol);
    auto *title = new QLabel(QStringLiteral("Add These Books"), this);
    title->setObjectName(QStringLiteral("dropImportTitle"));
    title->setFont(titleFont);
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, titleColor);
    title->setPalette(titlePalette);
    titleRow->addWidget(title);
    titleRow->addStretch();
    header->addLayout(titleRow);
    m_header = new QLabel(this);
    m_header->setObjectName(QStringLiteral("dropImportHeader"));
    m_header->setFont(Theme::font(Theme::TextStyle::Callout));
    m_header->setAlignment(Qt::AlignCenter);
    m_header->setWordWrap(true);
    TextLabel::setTone(m_header, TextLabel::Tone::Secondary);
    header->addWidget(m_header);
    layout->addLayout(header);

    // Where the books go.
    auto *cards = new QHBoxLayout;
    cards->setSpacing(cardSpacing);
    cards->addWidget(makeDestinationCard(ImportDestination::Mine, QStringLiteral("My Library"),
                                         QStringLiteral("books.vertical.fill"), QStringLiteral("Books I own"),
                                         Theme::emerald()));
    // A friend's library is a destination only where friends' libraries are shared online.
    if (buildconfig::cloudEdition)
        cards->addWidget(makeDestinationCard(ImportDestination::Friend, QStringLiteral("Friend's Library"),
                                             QStringLiteral("person.2.fill"), QStringLiteral("Books a friend owns"),
                                             Theme::violet()));
    layout->addLayout(cards);
    // The cards show the import's destination, so a press on the chosen card must not clear it either.
    m_cards->setExclusive(false);
    // idClicked comes from presses, not from the setChecked() calls in refresh(), so redrawing the
    // cards does not report a choice.
    connect(m_cards, &QButtonGroup::idClicked, this, [this](int id) {
        if (m_import)
            m_import->setDropImportDestination(ImportDestination(id));
        // A press toggles the card before this runs. Pressing the chosen one unchecks it without
        // changing the destination, so the marks are put right here rather than left to the
        // changed signal.
        refresh();
    });

    // Which friend.
    m_friendSection = new GlassCard(preferences, friendSectionRadius, this);
    m_friendSection->setObjectName(QStringLiteral("dropImportFriendSection"));
    auto *section = new QVBoxLayout(m_friendSection);
    section->setContentsMargins(friendSectionPadding, friendSectionPadding, friendSectionPadding, friendSectionPadding);
    section->setSpacing(friendSectionSpacing);
    section->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pickerRow = new QWidget(m_friendSection);
    auto *pickerLayout = new QHBoxLayout(m_pickerRow);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    auto *pickerLabel = new QLabel(QStringLiteral("Friend"), m_pickerRow);
    m_friendPicker = new QComboBox(m_pickerRow);
    m_friendPicker->setObjectName(QStringLiteral("dropImportFriendPicker"));
    m_friendPicker->setAccessibleName(QStringLiteral("Friend"));
    m_friendPicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    pickerLabel->setBuddy(m_friendPicker);
    pickerLayout->addWidget(pickerLabel);
    pickerLayout->addWidget(m_friendPicker, 1);
    section->addWidget(m_pickerRow);
    // The prompt stands in the empty field, as its label.
    const auto field = [this](const QString &objectName, const QString &prompt) {
        auto *edit = new QLineEdit(m_friendSection);
        edit->setObjectName(objectName);
        edit->setPlaceholderText(prompt);
        edit->setAccessibleName(prompt);
        return edit;
    };
    m_friendName = field(QStringLiteral("dropImportFriendName"), QStringLiteral("Friend's name"));
    m_friendEmail = field(QStringLiteral("dropImportFriendEmail"), QStringLiteral("Email (optional)"));
    section->addWidget(m_friendName);
    section->addWidget(m_friendEmail);
    layout->addWidget(m_friendSection);
    // activated is emitted for a user's pick only, so setCurrentIndex() in refreshPicker() does
    // not come back here as a choice.
    connect(m_friendPicker, &QComboBox::activated, this, [this](int index) {
        if (!m_import)
            return;
        // The New Friend entry carries no data: its invalid QVariant becomes nullopt, which
        // refresh() takes as a friend still to be named.
        const QVariant id = m_friendPicker->itemData(index);
        m_import->setDropImportFriendID(id.isValid() ? std::optional<QUuid>(id.toUuid()) : std::nullopt);
    });
    // textEdited, unlike textChanged, stays quiet on setText(), so text put back by refresh() is
    // not sent to the import again.
    connect(m_friendName, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_import)
            m_import->setDropImportFriendName(text);
    });
    connect(m_friendEmail, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_import)
            m_import->setDropImportFriendEmail(text);
    });

    // How far a long list has got while it is being stored.
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("dropImportProgress"));
    m_progress->setTextVisible(false);
    m_progress->hide();
    layout->addWidget(m_progress);

    // Cancel closes the sheet, and closing drops the list.
    const SheetButtons buttons = SheetButtons::make(this, QString(), Theme::emerald(), QStringLiteral("dropImportAdd"));
    m_cancel = buttons.cancel;
    m_cancel->setObjectName(QStringLiteral("dropImportCancel"));
    m_add = buttons.confirm;
    layout->addLayout(buttons.row);
    connect(m_add, &QAbstractButton::clicked, this, [this] {
        if (!m_import)
            return;
        // Set before the call, because the pending list may be gone before finalizeDroppedImport()
        // returns, and the pendingImportChanged handler reads the flag to pick Accepted or
        // Rejected.
        m_storing = true;
        // m_import is tested again afterwards because the import may be destroyed meanwhile. If
        // nothing is being stored by then, the flag drops and a later close counts as rejected.
        m_import->finalizeDroppedImport();
        // A long list goes on storing after this; the sheet closes as accepted once it is in.
        m_storing = m_import && m_import->isStoring();
    });

    // Closing the sheet drops the list, unless it was stored (or replaced) already.
    connect(this, &QDialog::finished, this, [this] {
        // finished follows accept, reject and done() alike. When the pendingImportChanged handler
        // closes the sheet, its list is already gone, so this test fails and nothing is cancelled.
        if (isShowingOwnImport())
            m_import->cancel();
    });
    connect(&import, &BookListDropImport::pendingImportChanged, this, [this] {
        // A sheet already closing (its closing drops the list) is hidden by now.
        if (!isShowingOwnImport() && isVisible())
            done(m_storing ? QDialog::Accepted : QDialog::Rejected);
    });
    connect(&import, &BookListDropImport::changed, this, &DropImportDestinationSheet::refresh);
    // Qt clears QPointers before it emits destroyed, so m_import is null by now: reject() passes
    // its storing check and the finished handler cancels nothing.
    connect(&import, &QObject::destroyed, this, &QDialog::reject);
    refresh();
}

DropImportDestinationSheet *DropImportDestinationSheet::open(BookListDropImport &import, Preferences &preferences,
                                                             QWidget *opener)
{
    auto *sheet = new DropImportDestinationSheet(import, preferences, opener);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Named with its class because the static open() hides the inherited one. It returns without
    // waiting for an answer, so the caller gets a live sheet, but must not use the pointer once
    // the sheet has closed.
    sheet->QDialog::open();
    return sheet;
}

void DropImportDestinationSheet::reject()
{
    // Escape and the window's close button end up here as well, so both are ignored while the list
    // is being stored. The pendingImportChanged handler calls done() instead, which this check
    // does not hold up.
    if (m_import && m_import->isStoring() && isShowingOwnImport())
        return;
    QDialog::reject();
}

QAbstractButton *DropImportDestinationSheet::destinationCard(ImportDestination destination) const
{
    // Null for Friend when the build is not the cloud edition, since no such card was added.
    return m_cards->button(int(destination));
}

QAbstractButton *DropImportDestinationSheet::makeDestinationCard(ImportDestination destination, const QString &title,
                                                                 const QString &icon, const QString &caption,
                                                                 const QColor &color)
{
    auto *card = ActionTile::choice(icon, title, caption, color, this);
    card->setObjectName(destination == ImportDestination::Mine ? QStringLiteral("destinationCardMine")
                                                               : QStringLiteral("destinationCardFriend"));
    // The destination's number is the button id: the idClicked handler casts it back, and
    // refresh() compares it to pick the checked card.
    m_cards->addButton(card, int(destination));
    return card;
}

bool DropImportDestinationSheet::isShowingOwnImport() const
{
    return m_import && m_import->pendingDroppedImport() && m_import->pendingDroppedImport()->id == m_importID;
}

void DropImportDestinationSheet::refresh()
{
    // A replaced list is not drawn; the sheet keeps its last contents until it closes. Past this
    // test the pending import can be dereferenced.
    if (!m_import || !isShowingOwnImport())
        return;
    const BookListDropImport &import = *m_import;
    const DroppedBookListImport &pending = *import.pendingDroppedImport();

    m_header->setText(BookListDropImport::headerText(pending));
    const QString addText = BookListDropImport::addButtonText(pending);
    m_add->setText(addText);
    m_add->setAccessibleName(addText);
    const std::optional<BookListDropImport::Progress> progress = import.storingProgress();
    m_add->setEnabled(import.canFinalize());
    // While there is progress, Cancel, the cards and the friend section are locked, so the choices
    // cannot be changed from here under a running store.
    m_cancel->setEnabled(!progress);
    for (QAbstractButton *card : m_cards->buttons())
        card->setEnabled(!progress);
    m_friendSection->setEnabled(!progress);
    if (progress) {
        m_progress->setAccessibleName(addText);
        m_progress->setRange(0, 1000);
        // Scaled to thousandths, whatever the list's length: 30 of 120 gives 30 * 1000 / 120 =
        // 250. A total of 0 shows an empty bar instead of dividing by zero.
        m_progress->setValue(progress->total ? int(progress->done * 1000 / progress->total) : 0);
    }
    // isHidden() tells a widget's own state; isVisible() would be false for every child while the
    // sheet itself is not on screen yet, as in the constructor's refresh().
    const bool progressShown = !m_progress->isHidden();
    m_progress->setVisible(bool(progress));

    for (QAbstractButton *card : m_cards->buttons())
        card->setChecked(m_cards->id(card) == int(import.dropImportDestination()));

    const bool toFriend = import.dropImportDestination() == ImportDestination::Friend;
    const std::vector<FriendLibrary *> friends = import.friendLibraries();
    if (toFriend)
        refreshPicker(friends);
    // No chosen library means a new friend, the only case in which the name and email fields are
    // shown.
    const bool newFriend = !import.dropImportFriendID();
    bool resized = progressShown != bool(progress);
    const auto show = [&resized](QWidget *widget, bool visible) {
        const bool wasHidden = widget->isHidden();
        widget->setVisible(visible);
        resized = resized || widget->isHidden() != wasHidden;
    };
    show(m_pickerRow, !friends.empty());
    show(m_friendName, newFriend);
    show(m_friendEmail, newFriend);
    // Only text that differs is put back, so typing keeps its cursor.
    if (m_friendName->text() != import.dropImportFriendName())
        m_friendName->setText(import.dropImportFriendName());
    if (m_friendEmail->text() != import.dropImportFriendEmail())
        m_friendEmail->setText(import.dropImportFriendEmail());

    show(m_friendSection, toFriend);
    // The sheet grows and shrinks with the friend section.
    if (resized)
        adjustSize();
}

void DropImportDestinationSheet::refreshPicker(const std::vector<FriendLibrary *> &friends)
{
    // Order and names count in the comparison as well as ids, so a renamed library also rebuilds
    // the entries.
    std::vector<std::pair<QUuid, QString>> listed;
    listed.reserve(friends.size());
    for (const FriendLibrary *library : friends)
        listed.emplace_back(library->id(), library->name());

    const QSignalBlocker blocker(m_friendPicker);
    if (listed != m_listedFriends) {
        m_listedFriends = std::move(listed);
        m_friendPicker->clear();
        for (const auto &[id, name] : m_listedFriends)
            m_friendPicker->addItem(name, id);
        m_friendPicker->addItem(QStringLiteral("New Friend..."));
    }
    // A chosen library that has gone matches no entry, and the picker then shows none.
    const std::optional<QUuid> chosen = m_import->dropImportFriendID();
    // New Friend is the last entry: two libraries take 0 and 1, and no choice then selects 3 - 1 =
    // 2. findData() gives -1 for an id that is not listed.
    m_friendPicker->setCurrentIndex(chosen ? m_friendPicker->findData(*chosen) : m_friendPicker->count() - 1);
}

} // namespace tomekeeper
