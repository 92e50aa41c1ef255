/*
 * Builds the Add Books page and carries a photo from the drop zone or file chooser through text
 * recognition to an editable list of books. setImage() resets the review and starts
 * runDetection(), which reads the text in the background; the blocks then go to the resolver, and
 * each candidate it reports goes into the review. The review owns the state, and its signals drive
 * the methods here that rebuild rows and refresh texts and buttons. Rows know their candidate by
 * identifier, because positions shift when candidates leave the list. Book list files take a
 * separate path through the drop import and its destination sheet.
 */
#include "views/addbooks/scanshelfview.h"

#include "models/book.h"
#include "views/addbooks/booklistdropimport.h"
#include "views/addbooks/candidateresolver.h"
#include "views/addbooks/dropimportdestinationsheet.h"
#include "views/addbooks/dropzone.h"
#include "views/addbooks/photodecoder.h"
#include "views/addbooks/scanshelfreview.h"
#include "views/common/coverthumbnail.h"
#include "views/common/filepanels.h"
#include "views/common/glasscard.h"
#include "views/common/quickaddbookfield.h"
#include "views/common/quillorymasthead.h"
#include "views/common/scrolloffsetreporter.h"
#include "views/common/stainedglassbackground.h"
#include "views/common/subtlebutton.h"
#include "views/common/symbols.h"
#include "views/common/textlabel.h"
#include "views/common/theme.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace tomekeeper {

namespace {

// Side of the square photo frame in logical pixels. The label's fixed size and framedPhoto() both
// rely on it, so the pixmap fills the label exactly.
constexpr int photoFrame = 150;
// Dynamic property that ties a row widget to its candidate; candidateRow() writes it and
// refreshSelection() reads it back.
const char *candidateIdProperty = "candidateId";

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

void setTextColour(QWidget *widget, const QColor &colour)
{
    // Both roles are set because labels commonly draw with WindowText while entry fields draw with
    // Text.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

// A status line under the zone or the photo: a symbol and a callout text in one colour.
QWidget *calloutWithSymbol(const QString &symbol, const QColor &colour, QLabel **text, const char *name,
                           QWidget *parent)
{
    // The label inside the line is handed back through text, so the refresh methods can change the
    // words later without searching for it.
    QWidget *line =
        TextLabel::withSymbol(symbol, QString(), colour, Theme::font(Theme::TextStyle::Callout), parent, text);
    line->setObjectName(QString::fromLatin1(name));
    return line;
}

// The photo scaled to fit the frame, on a faint rounded backing.
QPixmap framedPhoto(const QImage &image, qreal devicePixelRatio)
{
    // The buffer is sized in device pixels while painting stays in logical ones: at a ratio of 2
    // it is 300 by 300 pixels, yet the coordinates below still run from 0 to 150. The ratio has to
    // be set before the painter opens.
    QPixmap pixmap(QSize(photoFrame, photoFrame) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(0, 0, photoFrame, photoFrame), 8, 8);
    // The clip applies to the photo as well as the backing, so a picture that reaches the corners
    // is rounded too.
    painter.setClipPath(frame);
    painter.fillPath(frame, QColor::fromRgbF(0, 0, 0, 0.05));
    if (!image.isNull()) {
        // A 4000 by 3000 photo fits as 150 by 112, since the height of 112.5 is cut to a whole
        // number. A photo smaller than the frame is enlarged to fit.
        const QSize fitted = image.size().scaled(QSize(photoFrame, photoFrame), Qt::KeepAspectRatio);
        // A camera photo is some hundred times the frame: a quick cut to a few times its size first keeps the
        // smooth pass from filtering every pixel of it on the main thread.
        const QSize target = fitted * devicePixelRatio;
        // For that photo at a ratio of 2 the target is 300 by 224. Its width of 4000 exceeds 4
        // times 300, so it is first cut to 1200 by 896. The aspect ratio is ignored because target
        // already carries it, and fitting again could round to a different size.
        const QImage reduced = image.width() > 4 * target.width()
                                   ? image.scaled(target * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                   : image;
        const QImage scaled = reduced.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Centres the photo in logical coordinates: 150 by 112 starts at x 0 and y 19. The scaled
        // image holds more pixels than this on a dense screen, and drawing it into the rectangle
        // keeps that detail.
        const QRectF frameRect(QPointF((photoFrame - fitted.width()) / 2.0, (photoFrame - fitted.height()) / 2.0),
                               QSizeF(fitted));
        painter.drawImage(frameRect, scaled);
    }
    return pixmap;
}

QString chooserFilter()
{
    QStringList patterns;
    // The photo patterns follow the image formats Qt can read at run time, so an added image
    // plugin widens the filter without a change here.
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    // Only the book lists that are read: any other text file would be picked and then silently ignored.
    QStringList lists;
    for (const QString &extension : DropZone::documentExtensions())
        lists << QStringLiteral("*.") + extension;
    // Sorted so that the filter text does not depend on the order in which the extensions are
    // handed over.
    lists.sort();
    patterns << lists;
    patterns.removeDuplicates();
    return QStringLiteral("Photos and book lists (") + patterns.join(u' ') + QStringLiteral(")");
}

// The initial m_fileChooser. chooseFile() takes an empty path from it to mean that nothing was
// picked.
QString openPanel(QWidget *parent)
{
    return FilePanels::open(parent, QString(), chooserFilter());
}

} // namespace

// The review, resolver and book list import are children of this widget, so Qt deletes them with
// it. They are created before the areas are built because the lambdas made there use them.
ScanShelfView::ScanShelfView(const ViewEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , m_environment(environment)
    , m_fileChooser(openPanel)
    , m_review(new ScanShelfReview(environment.context, this))
    , m_resolver(new CandidateResolver(this))
    , m_bookListImport(new BookListDropImport(environment.context, this))
{
    setObjectName(QStringLiteral("scanShelfView"));
    setWindowTitle(QStringLiteral("Add Books"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scanShelfScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("scanShelfPage"));
    scroll->setWidget(page);
    StainedGlassBackground::clearScrollBackground(scroll);
    ScrollOffsetReporter::attach(scroll, environment.scrollState);

    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->addWidget(
        new QuilloryMasthead(environment.preferences, QStringLiteral("Your personal lending library"), page));
    column->addWidget(divider(page));
    auto *heading = TextLabel::wrapping(QStringLiteral("Add Books From a Photo"), Theme::TextStyle::Title3,
                                        TextLabel::Tone::Primary, page);
    heading->setFont(Theme::font(Theme::TextStyle::Title3, QFont::Bold));
    column->addWidget(heading);
    column->addWidget(
        TextLabel::wrapping(QStringLiteral("Choose a shelf photo. Text is read on this computer only. Review and edit "
                                           "each title and author before selecting books to add; no online "
                                           "matching is used."),
                            Theme::TextStyle::Callout, TextLabel::Tone::Secondary, page));
    // The areas are made without a parent; adding them to the column places them on the page,
    // which then owns them.
    m_noPhotoArea = buildNoPhotoArea();
    column->addWidget(m_noPhotoArea);
    m_photoArea = buildPhotoArea();
    // Stays hidden until setImage() gets a usable picture and swaps the two areas.
    m_photoArea->hide();
    column->addWidget(m_photoArea);
    column->addWidget(divider(page));
    column->addWidget(buildQuickAdd());
    column->addStretch(1);

    // Connected after the areas are built, since these slots use labels, buttons and the row
    // layout without checking that they exist.
    connect(m_review, &ScanShelfReview::candidatesReset, this, &ScanShelfView::rebuildRows);
    connect(m_review, &ScanShelfReview::candidateAppended, this, &ScanShelfView::appendRow);
    connect(m_review, &ScanShelfReview::selectionChanged, this, &ScanShelfView::refreshSelection);
    connect(m_review, &ScanShelfReview::stateChanged, this, &ScanShelfView::refreshState);
    connect(m_bookListImport, &BookListDropImport::changed, this, &ScanShelfView::refreshImportLines);
    connect(m_bookListImport, &BookListDropImport::pendingImportChanged, this,
            &ScanShelfView::showDestinationSheetIfPending);
    // No signal has been sent yet, so these first calls are what hide the empty status, error,
    // progress and confirmation lines.
    refreshImportLines();
    refreshState();
}

// Leaving Add Books closes the screen: the reading ends with it rather than running on for no one.
ScanShelfView::~ScanShelfView()
{
    // The running job shares ownership of the stop object, so it can still look at it after the
    // screen is gone. The watcher is a child and is deleted with the widget.
    stopReading();
}

void ScanShelfView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The engines start once the window has drawn, so the first photo need not wait for them.
    if (m_environment.textRecognizer)
        QTimer::singleShot(0, this, [recognizer = m_environment.textRecognizer] { recognizer->warmUp(); });
}

void ScanShelfView::stopReading()
{
    // This asks the reading to end and does not wait for it. There is no stop object before the
    // first reading.
    if (m_readingStop)
        m_readingStop->cancel();
}

void ScanShelfView::abandonReading()
{
    stopReading();
    // Deleting the watcher cuts its connection, so a result that still arrives is dropped. The
    // null pointer afterwards is how chooseFile() later tells whether a newer reading has begun.
    // The review still counts as processing until a new run or an empty result ends it.
    delete m_recognition;
    m_recognition = nullptr;
}

QWidget *ScanShelfView::buildNoPhotoArea()
{
    auto *area = new QWidget;
    area->setObjectName(QStringLiteral("noPhotoArea"));
    auto *layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Dropped photos join the chosen ones in setImage(), and dropped documents go straight to the
    // book list import. Clicking the zone opens the same chooser as the button beside the photo.
    m_dropZone = new DropZone(
        m_environment.preferences, [this](const QImage &image) { setImage(image); },
        [this](const QString &path) { m_bookListImport->handleDroppedDocument(path); }, [this] { chooseFile(); }, area);
    m_dropZone->setObjectName(QStringLiteral("dropZone"));
    m_dropZone->setMinimumHeight(150);
    m_dropZone->setMaximumHeight(180);
    layout->addWidget(m_dropZone);
    // This line and the error line below exist from the start with empty text;
    // refreshImportLines() decides when each is seen.
    m_importStatusLine = calloutWithSymbol(QStringLiteral("checkmark.circle.fill"), Theme::emerald(),
                                           &m_importStatusText, "importStatusLine", area);
    layout->addWidget(m_importStatusLine);
    m_importErrorLine = calloutWithSymbol(QStringLiteral("exclamationmark.triangle.fill"), Theme::systemRed(),
                                          &m_importErrorText, "importErrorLine", area);
    layout->addWidget(m_importErrorLine);
    return area;
}

QWidget *ScanShelfView::buildPhotoArea()
{
    auto *area = new QWidget;
    area->setObjectName(QStringLiteral("photoArea"));
    auto *layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    auto *top = new QHBoxLayout;
    top->setSpacing(14);
    m_photo = new QLabel(area);
    m_photo->setObjectName(QStringLiteral("shelfPhoto"));
    m_photo->setFixedSize(photoFrame, photoFrame);
    m_photo->setAccessibleName(QStringLiteral("Shelf photo"));
    top->addWidget(m_photo, 0, Qt::AlignTop);
    auto *beside = new QVBoxLayout;
    beside->setSpacing(8);
    m_progressLine = new QWidget(area);
    m_progressLine->setObjectName(QStringLiteral("progressLine"));
    auto *progressLayout = new QHBoxLayout(m_progressLine);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->setSpacing(8);
    m_progress = new QProgressBar(m_progressLine);
    // An equal minimum and maximum puts the bar in Qt's busy mode, with no percentage. The count,
    // once known, is shown in the text beside it.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(60, 8);
    progressLayout->addWidget(m_progress, 0, Qt::AlignVCenter);
    m_progressText =
        TextLabel::wrapping(QString(), Theme::TextStyle::Callout, TextLabel::Tone::Secondary, m_progressLine);
    m_progressText->setObjectName(QStringLiteral("processingStatus"));
    progressLayout->addWidget(m_progressText, 1);
    beside->addWidget(m_progressLine);
    m_stateSentence = TextLabel::wrapping(QString(), Theme::TextStyle::Callout, TextLabel::Tone::Secondary, area);
    m_stateSentence->setObjectName(QStringLiteral("stateSentence"));
    // The review sentence has bold markup. It is built from fixed words and a number, so no
    // scanned or typed text is read as markup here.
    m_stateSentence->setTextFormat(Qt::RichText);
    beside->addWidget(m_stateSentence);
    m_choosePhoto = new SubtleButton(QStringLiteral("Choose a Different Photo..."),
                                     SubtleButtonStyle{Theme::sapphire(), false, false}, area);
    m_choosePhoto->setObjectName(QStringLiteral("chooseDifferentPhoto"));
    connect(m_choosePhoto, &QPushButton::clicked, this, &ScanShelfView::chooseFile);
    beside->addWidget(m_choosePhoto, 0, Qt::AlignLeft);
    beside->addStretch(1);
    top->addLayout(beside, 1);
    layout->addLayout(top);

    // Kept outside m_reviewBlock: adding the last candidates empties the list and hides that
    // block, while the confirmation must still be seen.
    m_confirmationLine = calloutWithSymbol(QStringLiteral("checkmark.circle.fill"), Theme::emerald(),
                                           &m_confirmationText, "confirmationLine", area);
    layout->addWidget(m_confirmationLine);

    m_reviewBlock = new QWidget(area);
    m_reviewBlock->setObjectName(QStringLiteral("reviewBlock"));
    auto *reviewLayout = new QVBoxLayout(m_reviewBlock);
    reviewLayout->setContentsMargins(0, 0, 0, 0);
    reviewLayout->setSpacing(14);
    auto *selectRow = new QHBoxLayout;
    auto *selectAll =
        new SubtleButton(QStringLiteral("Select All"), SubtleButtonStyle{Theme::sapphire(), false, false}, area);
    selectAll->setObjectName(QStringLiteral("selectAll"));
    connect(selectAll, &QPushButton::clicked, this, [this] { m_review->setAllSelected(true); });
    auto *selectNone =
        new SubtleButton(QStringLiteral("Select None"), SubtleButtonStyle{Theme::sapphire(), false, false}, area);
    selectNone->setObjectName(QStringLiteral("selectNone"));
    connect(selectNone, &QPushButton::clicked, this, [this] { m_review->setAllSelected(false); });
    selectRow->addWidget(selectAll);
    selectRow->addWidget(selectNone);
    selectRow->addStretch(1);
    // Adding the row to this layout moves both buttons into m_reviewBlock, so they hide along with
    // the list.
    reviewLayout->addLayout(selectRow);
    m_reviewCard = new GlassCard(m_environment.preferences, 10, m_reviewBlock);
    m_reviewCard->setObjectName(QStringLiteral("reviewList"));
    // Each candidate takes two places in this layout, its row and a divider, so a position here is
    // not an index into the candidates.
    m_rows = new QVBoxLayout(m_reviewCard);
    m_rows->setContentsMargins(10, 10, 10, 10);
    m_rows->setSpacing(0);
    reviewLayout->addWidget(m_reviewCard);
    m_addButton = new SubtleButton(ScanShelfReview::addButtonText(0), SubtleButtonStyle{Theme::emerald(), true, true},
                                   m_reviewBlock);
    m_addButton->setObjectName(QStringLiteral("addSelected"));
    m_addButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // addSelected() reports through candidatesReset and stateChanged, so the rows and the
    // confirmation follow without more work here.
    connect(m_addButton, &QPushButton::clicked, this, [this] { m_review->addSelected(); });
    reviewLayout->addWidget(m_addButton);
    layout->addWidget(m_reviewBlock);
    return area;
}

QWidget *ScanShelfView::buildQuickAdd()
{
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("quickAddBlock"));
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *prompt = TextLabel::wrapping(QStringLiteral("Missing a book? Add it by typing:"),
                                       Theme::TextStyle::Subheadline, TextLabel::Tone::Primary, block);
    layout->addWidget(prompt);
    // The callback below captures the context itself rather than the screen, so the context has to
    // live at least as long as the field.
    ModelContext &context = m_environment.context;
    m_quickAdd = new QuickAddBookField(
        QStringLiteral("Book title"),
        [&context](const QString &title, const std::optional<QString> &author, const std::optional<QString> &genre,
                   const std::optional<QByteArray> &cover) {
            // A typed book skips the review and is stored at once. No scan text is passed, unlike
            // for books added from a photo.
            Book::insertOrIncrement(context, title, {.author = author, .genre = genre, .coverImageData = cover});
        },
        block);
    m_quickAdd->setObjectName(QStringLiteral("quickAddField"));
    // The buddy link lets assistive tools read the prompt as the label of the text field.
    prompt->setBuddy(m_quickAdd->textField());
    layout->addWidget(m_quickAdd);
    layout->addWidget(
        TextLabel::wrapping(QStringLiteral("Even part of the title works — press Return to add, and the full "
                                           "title, author, cover, and genre fill in automatically."),
                            Theme::TextStyle::Caption, TextLabel::Tone::Secondary, block));
    return block;
}

bool ScanShelfView::isProcessing() const
{
    return m_review->isProcessing();
}

void ScanShelfView::setImage(const QImage &image)
{
    // A null image leaves the current photo, its candidates and any reading as they are.
    if (image.isNull())
        return;
    m_image = image;
    // The pixmap is made for the screen's pixel ratio at this moment, so it is sharp on the
    // display the window is on now.
    m_photo->setPixmap(framedPhoto(image, devicePixelRatioF()));
    m_noPhotoArea->hide();
    m_photoArea->show();
    // The resolver must let go of the last photo before the list is cleared: a candidate reported
    // after beginPhoto() would land among those of the new one.
    m_resolver->abandon();
    m_review->beginPhoto();
    runDetection(image);
}

void ScanShelfView::runDetection(const QImage &image)
{
    // Comes before the check for a recognizer, so a run without one passes through the same states
    // and ends as a photo with no books found.
    m_review->startReading();
    if (!m_environment.textRecognizer) {
        // An empty result still goes through the resolver, whose closing callback is what takes
        // the review out of processing.
        takeRecognizedBlocks({});
        return;
    }
    // The watcher belongs to this screen: a reading still running when the screen closes is stopped and
    // its result goes nowhere.
    stopReading();
    // Each reading has its own stop object, so cancelling the last one cannot end the next; that
    // is why stopReading() runs before the pointer is replaced. The time limit counts from here,
    // so any wait for a free thread uses it up as well.
    m_readingStop = std::make_shared<TextRecognizer::Stop>(QDeadlineTimer(m_readingTimeLimit));
    // The earlier watcher may still be waiting on its reading. Deleting it does not block, and its
    // result no longer reaches this screen.
    delete m_recognition;
    m_recognition = new QFutureWatcher<std::vector<TextRecognitionService::ScannedBlock>>(this);
    connect(m_recognition, &QFutureWatcherBase::finished, this, [this, watcher = m_recognition] {
        // A notice from a watcher that has since been replaced must not bring old blocks into the
        // new photo's review.
        if (watcher != m_recognition)
            return;
        takeRecognizedBlocks(watcher->future().result());
    });
    // The future is set after the connection is made, so even a reading that finishes at once is
    // noticed.
    m_recognition->setFuture(
        TextRecognitionService::recognizeBlocksInBackground(image, m_environment.textRecognizer, m_readingStop));
}

void ScanShelfView::takeRecognizedBlocks(std::vector<TextRecognitionService::ScannedBlock> blocks)
{
    // The count is taken before the blocks are moved into the resolver. With a count of 0 the
    // status keeps its reading text until the run ends.
    m_review->blocksFound(qsizetype(blocks.size()));
    // Both callbacks capture this. The resolver is a child of the screen, and the candidates it
    // reports are moved on into the review, which may still drop them as duplicates.
    m_resolver->resolveCandidates(
        std::move(blocks),
        [this](BookCandidate candidate, qsizetype done, qsizetype total) {
            m_review->candidateResolved(std::move(candidate), done, total);
        },
        [this] { m_review->finishProcessing(); });
}

void ScanShelfView::chooseFile()
{
    const QString path = m_fileChooser(this);
    // A cancelled chooser changes nothing: a reading in progress goes on.
    if (path.isEmpty())
        return;
    // Book lists are told apart by their path, before any decoding. This branch leaves the photo
    // and its reading untouched.
    if (DropZone::isBookListPath(path)) {
        m_bookListImport->handleDroppedDocument(path);
        return;
    }
    // The photo being read is given up at once: the engine may take a while to notice, and the screen does
    // not wait for it. Should the new file be no photo, the one before ends with nothing found.
    const bool wasReading = m_recognition && m_review->isProcessing();
    abandonReading();
    // The screen is the context of the delivery, so neither callback runs once it has closed. A
    // good image restarts everything through setImage(), so the old candidates stay in view until
    // then.
    PhotoDecoder::deliver(
        PhotoDecoder::decodeFileInBackground(path), this, [this](const QImage &image) { setImage(image); },
        [this, wasReading] {
            // Reached when the file was no picture. The reading given up above will not report its
            // end, so an empty result closes it; otherwise the progress line would stay for good.
            // If another photo has started a reading meanwhile, m_recognition is set again and
            // that run is left to finish by itself.
            if (wasReading && !m_recognition)
                takeRecognizedBlocks({});
        });
}

QWidget *ScanShelfView::candidateRow(qsizetype index)
{
    // This reference points into the review's vector and holds just while the row is being built.
    // The callbacks copy the identifier instead, because adding or erasing candidates can move the
    // elements.
    const BookCandidate &candidate = m_review->candidates()[size_t(index)];
    auto *row = new QWidget(m_reviewCard);
    row->setObjectName(QStringLiteral("candidateRow"));
    row->setProperty(candidateIdProperty, candidate.id);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(10);
    // Rows outlive edits that reorder or drop candidates; each finds its own again by identifier.
    const auto indexOf = [this, id = candidate.id] { return m_review->indexOf(id); };

    auto *check = new QCheckBox(row);
    check->setObjectName(QStringLiteral("candidateSelected"));
    // Set before the signal is connected, so building a row does not report a change of selection.
    check->setChecked(candidate.isSelected);
    check->setAccessibleName(QStringLiteral("Add ") + candidate.title);
    check->setContentsMargins(0, 3, 0, 0);
    // If the candidate has gone by then, indexOf() gives -1 and the review ignores the call. The
    // author and title edits below rest on the same rule.
    connect(check, &QCheckBox::toggled, this, [this, indexOf](bool on) { m_review->setSelected(indexOf(), on); });
    layout->addWidget(check, 0, Qt::AlignTop);
    layout->addWidget(new CoverThumbnail(m_environment.covers, candidate.coverData, 30, 44, row), 0, Qt::AlignTop);

    auto *fields = new QVBoxLayout;
    fields->setSpacing(2);
    auto *title = new QLineEdit(candidate.title, row);
    title->setObjectName(QStringLiteral("candidateTitle"));
    title->setPlaceholderText(QStringLiteral("Book title"));
    // Every row has these two fields: their names say which row they belong to.
    const QString rowNumber = QString::number(index + 1);
    title->setAccessibleName(QStringLiteral("Book title ") + rowNumber);
    // Shows the beginning of a title too long for the field, where the cursor would otherwise sit
    // at its end.
    title->setCursorPosition(0);
    // textEdited is sent for the user's typing and not for text set by code. The box takes its
    // spoken name from the title, so it has to follow each edit.
    connect(title, &QLineEdit::textEdited, this, [this, indexOf, check](const QString &text) {
        m_review->setTitle(indexOf(), text);
        check->setAccessibleName(QStringLiteral("Add ") + text);
    });
    fields->addWidget(title);
    auto *author = new QLineEdit(candidate.author.value_or(QString()), row);
    author->setObjectName(QStringLiteral("candidateAuthor"));
    author->setPlaceholderText(QStringLiteral("Author (optional)"));
    author->setAccessibleName(QStringLiteral("Author (optional) ") + rowNumber);
    author->setFrame(false);
    author->setFont(Theme::font(Theme::TextStyle::Caption));
    TextLabel::setTone(author, TextLabel::Tone::Secondary);
    author->setAttribute(Qt::WA_MacShowFocusRect, false);
    {
        QPalette palette = author->palette();
        // With its frame also off, the author field shows the card behind it and reads as a
        // caption under the title.
        palette.setColor(QPalette::Base, Qt::transparent);
        author->setPalette(palette);
    }
    connect(author, &QLineEdit::textEdited, this,
            [this, indexOf](const QString &text) { m_review->setAuthor(indexOf(), text); });
    fields->addWidget(author);
    // The mark was made when the candidate joined the list. Editing the title later does not
    // change it.
    if (candidate.alreadyOwned) {
        auto *note = TextLabel::wrapping(QStringLiteral("Already in your library — checking this adds another copy"),
                                         Theme::TextStyle::Caption2, TextLabel::Tone::Primary, row);
        note->setObjectName(QStringLiteral("alreadyOwnedNote"));
        // The amber is adjusted against the window colour in use while the row is built, so that
        // the small text can be read.
        setTextColour(note, Theme::readableOn(Theme::amber(), palette().color(QPalette::Window)));
        fields->addWidget(note);
    }
    layout->addLayout(fields, 1);
    return row;
}

void ScanShelfView::rebuildRows()
{
    // Taking item 0 moves the others down, so the loop ends when the layout gives null. It takes
    // out the dividers along with the rows.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        // Later, since a row's own edit may be what led here.
        if (QWidget *widget = item->widget()) {
            // Hidden and detached at once, so the old row is out of the card before the new ones
            // come in, although its deletion waits for the event loop.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt() hands over the layout item, which is separate from the widget it held and has
        // to be deleted here.
        delete item;
    }
    for (qsizetype i = 0; i < qsizetype(m_review->candidates().size()); ++i)
        appendRow(i);
    // appendRow() already refreshes both, but it does not run for an empty list. These calls then
    // disable the add button and hide the review block.
    refreshSelection();
    refreshState();
}

void ScanShelfView::appendRow(qsizetype index)
{
    m_rows->addWidget(candidateRow(index));
    // The divider goes in after its row, so refreshSelection() has to pass over every second item.
    m_rows->addWidget(divider(m_reviewCard));
    refreshSelection();
    // Needed for the first candidate: the review sends stateChanged before it inserts, when the
    // list is still empty, so this call is what brings the review block into view.
    refreshState();
}

void ScanShelfView::refreshSelection()
{
    // Select all / none change every row at once; the boxes follow without reporting back.
    const auto &all = m_review->candidates();
    // With two candidates the layout holds four items: rows at 0 and 2, dividers at 1 and 3. The
    // object name tells them apart, and the identifier then finds the candidate.
    for (int i = 0; i < m_rows->count(); ++i) {
        QWidget *row = m_rows->itemAt(i)->widget();
        if (!row || row->objectName() != QLatin1String("candidateRow"))
            continue;
        const qsizetype index = m_review->indexOf(row->property(candidateIdProperty).toUuid());
        // A row can outlast its candidate until the list is rebuilt, and there is then no state to
        // show for it.
        if (index < 0)
            continue;
        auto *check = row->findChild<QCheckBox *>(QStringLiteral("candidateSelected"));
        const QSignalBlocker blocker(check);
        check->setChecked(all[size_t(index)].isSelected);
    }
    const qsizetype selected = m_review->selectedCount();
    m_addButton->setText(ScanShelfReview::addButtonText(selected));
    m_addButton->setAccessibleName(m_addButton->text());
    // Selected candidates with a blank title do not count, so ticking nothing but such rows leaves
    // the button off.
    m_addButton->setEnabled(selected > 0);
}

void ScanShelfView::refreshState()
{
    const bool processing = m_review->isProcessing();
    m_progressLine->setVisible(processing);
    m_progressText->setText(m_review->processingStatus());
    m_stateSentence->setVisible(!processing);
    // Kept up to date even while hidden, so the right sentence is ready when processing ends.
    m_stateSentence->setText(m_review->stateLine());
    const auto &added = m_review->justAddedCount();
    // The count goes absent when a new photo begins, which hides the line again; until then the
    // last confirmation stays.
    m_confirmationLine->setVisible(added.has_value());
    if (added)
        m_confirmationText->setText(ScanShelfReview::confirmationText(*added));
    // Depends on the list alone and not on processing, so the first books can be checked and
    // edited while others are still arriving.
    m_reviewBlock->setVisible(!m_review->candidates().empty());
}

void ScanShelfView::refreshImportLines()
{
    const auto &status = m_bookListImport->dropImportStatus();
    m_importStatusLine->setVisible(status.has_value());
    // An absent status also clears the text, so an old message does not linger in the hidden
    // label.
    m_importStatusText->setText(status.value_or(QString()));
    const auto &error = m_bookListImport->dropImportError();
    m_importErrorLine->setVisible(error.has_value());
    m_importErrorText->setText(error.value_or(QString()));
}

void ScanShelfView::showDestinationSheetIfPending()
{
    // The signal tells of a change without saying which, so the sheet opens just when an import is
    // waiting for its destination.
    if (m_bookListImport->pendingDroppedImport())
        DropImportDestinationSheet::open(*m_bookListImport, m_environment.preferences, this);
}

} // namespace tomekeeper
