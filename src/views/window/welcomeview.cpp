/*
 * Builds the welcome sheet's widgets once and refills the same ones for each page. The navigation
 * buttons first move m_walkthrough and then call showPage, which reads everything it shows from
 * there, so that order matters. The page content sits in a scroll area above a fixed navigation
 * block. Behind it all, paintEvent draws a backdrop kept in a pixmap between repaints.
 */
#include "views/window/welcomeview.h"

#include "views/common/appart.h"
#include "views/common/glasscard.h"
#include "views/common/painting.h"
#include "views/common/sheetfit.h"
#include "views/common/stainedglassbackground.h"
#include "views/common/subtlebutton.h"
#include "views/common/symbols.h"
#include "views/common/textlabel.h"
#include "views/common/theme.h"
#include "views/profile/creatorsupportview.h"
#include "views/window/pageindicator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tomekeeper {

namespace {
constexpr int tileSize = 96;
constexpr int tileRadius = 24;
constexpr int tileSymbolSize = 42;
constexpr QSize pictureSize{126, 158};
constexpr int textWidth = 360;

// The page's symbol on a tinted rounded square.
QPixmap symbolTile(const WalkthroughStep &step, qreal ratio)
{
    // Allocated in device pixels but painted in logical units once the ratio is set: at a ratio of
    // 2 the tile has 192 by 192 pixels and is still drawn on as 96 by 96.
    QPixmap tile(QSize(tileSize, tileSize) * ratio);
    tile.setDevicePixelRatio(ratio);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Painting::roundedRect(QRectF(0, 0, tileSize, tileSize), tileRadius),
                     Theme::withOpacity(step.tint, 0.15));
    const QPixmap symbol = Symbols::pixmap(step.icon, tileSymbolSize, step.tint, ratio);
    // Centres the symbol: (96 - 42) / 2 leaves 27 on each side.
    const qreal inset = (tileSize - tileSymbolSize) / 2.0;
    // The target is in logical units, while the source rectangle counts the pixmap's own pixels. A
    // logical size as the source would cut off part of the symbol on a high-density screen.
    painter.drawPixmap(QRectF(inset, inset, tileSymbolSize, tileSymbolSize), symbol,
                       QRectF(QPointF(0, 0), QSizeF(symbol.size())));
    return tile;
}

// The picture cropped to fill its frame, rounded, with a light edge and a soft shadow below.
QPixmap framedPicture(const QPixmap &picture, qreal ratio)
{
    // Room on every side for the shadow, which falls outside the frame. The canvas becomes 154 by
    // 186 for a picture of 126 by 158, so the label showing it is larger than the visible picture.
    constexpr int shadow = 14;
    const QSize canvas = pictureSize + QSize(2 * shadow, 2 * shadow);
    QPixmap framed(canvas * ratio);
    framed.setDevicePixelRatio(ratio);
    framed.fill(Qt::transparent);
    QPainter painter(&framed);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame(QPointF(shadow, shadow), QSizeF(pictureSize));
    Painting::softShadow(painter, frame, 16, Theme::withOpacity(Qt::black, 0.25), 9, QPointF(0, 4));
    // The clip applies to the picture alone: the shadow outside the frame is painted before it,
    // and restore lifts it before the edge is drawn.
    painter.save();
    painter.setClipPath(Painting::roundedRect(frame, 16));
    const QSizeF source = picture.deviceIndependentSize();
    // The larger ratio makes the picture cover the frame in both directions, and the clip removes
    // the excess. A source of 252 by 252 gives 0.5 and about 0.627; at 0.627 it is drawn 158 by
    // 158, which loses 16 on the left and right.
    const qreal scale = std::max(frame.width() / source.width(), frame.height() / source.height());
    const QSizeF drawn = source * scale;
    painter.drawPixmap(QRectF(frame.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), picture,
                       QRectF(QPointF(0, 0), QSizeF(picture.size())));
    painter.restore();
    Painting::strokeInside(painter, frame, 16, 1, Theme::withOpacity(Qt::white, 0.25));
    return framed;
}
} // namespace

// Keeps a reference to the preferences, which must therefore outlive the view. The widgets created
// here without a parent get one when they are added to the page's layouts. m_supportCard has to
// stay declared before m_support, because members are initialised in declaration order and the
// card is passed on as the parent.
WelcomeView::WelcomeView(Preferences &preferences, QWidget *parent)
    : QDialog(parent)
    , m_preferences(preferences)
    , m_scroll(new QScrollArea(this))
    , m_picture(new QLabel)
    , m_title(new QLabel)
    , m_subtitle(new QLabel)
    , m_supportCard(new GlassCard(preferences, 16))
    , m_support(new CreatorSupportView(false, false, m_supportCard))
    , m_indicator(new PageIndicator(this))
    , m_skip(new QPushButton(QStringLiteral("Skip"), this))
    , m_back(new SubtleButton(QStringLiteral("Back"), {Theme::sapphire(), false, false}, this))
    , m_forward(new SubtleButton(QStringLiteral("Next"), {Theme::amber(), true, true}, this))
{
    setObjectName(QStringLiteral("welcomeView"));
    setWindowTitle(QStringLiteral("Welcome to Quillory"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(preferredSize.width());
    // The pages scroll, so a short screen may take height off the sheet; showEvent settles it.
    setMinimumHeight(preferredSize.height() * 2 / 3);
    // The height can thus lie between 413, which is 620 * 2 / 3 in whole numbers, and 620.
    setMaximumHeight(preferredSize.height());
    resize(preferredSize);
    Theme::repaintOnStyleChange(this, preferences);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Content: centred in the height the navigation leaves, scrolling when a page needs more.
    auto *page = new QWidget;
    auto *content = new QVBoxLayout(page);
    content->setContentsMargins(32, 24, 32, 24);
    content->setSpacing(24);
    content->addStretch(1);
    m_picture->setObjectName(QStringLiteral("pagePicture"));
    m_picture->setAlignment(Qt::AlignCenter);
    content->addWidget(m_picture, 0, Qt::AlignHCenter);

    auto *texts = new QWidget;
    // The sheet is fixed, so the texts take their full measure; wrapped lines then get their height.
    texts->setFixedWidth(textWidth);
    auto *textLayout = new QVBoxLayout(texts);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(16);
    m_title->setObjectName(QStringLiteral("pageTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_title->setTextFormat(Qt::PlainText);
    m_subtitle->setObjectName(QStringLiteral("pageSubtitle"));
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setWordWrap(true);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setFont(Theme::font(Theme::TextStyle::Body));
    TextLabel::setTone(m_subtitle, TextLabel::Tone::Secondary);
    textLayout->addWidget(m_title);
    textLayout->addWidget(m_subtitle);
    content->addWidget(texts, 0, Qt::AlignHCenter);

    m_supportCard->setObjectName(QStringLiteral("supportCard"));
    auto *cardLayout = new QVBoxLayout(m_supportCard);
    cardLayout->setContentsMargins(16, 16, 16, 16);
    cardLayout->addWidget(m_support);
    content->addWidget(m_supportCard);
    // Shares the spare height equally with the stretch above the picture, which centres the page.
    // Both shrink to nothing when the content is taller than the view.
    content->addStretch(1);

    m_scroll->setObjectName(QStringLiteral("pageScroll"));
    m_scroll->setWidget(page);
    // Lets the page grow to the height of the scroll area. Without it the page would keep its own
    // size and the stretches would have nothing to share out.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StainedGlassBackground::clearScrollBackground(m_scroll);
    // The stretch factor gives all spare height to the pages, so the navigation stays at the
    // bottom.
    layout->addWidget(m_scroll, 1);

    // Navigation: the indicator over the button row.
    auto *navigation = new QVBoxLayout;
    navigation->setContentsMargins(32, 16, 32, 24);
    navigation->setSpacing(24);
    navigation->addWidget(m_indicator, 0, Qt::AlignHCenter);
    auto *buttons = new QHBoxLayout;
    m_skip->setObjectName(QStringLiteral("skipButton"));
    m_skip->setFlat(true);
    // In a dialog an auto-default button becomes the default while it has the focus. Switching
    // that off here and for "Back" leaves Return with the forward button.
    m_skip->setAutoDefault(false);
    m_skip->setAccessibleName(m_skip->text());
    m_skip->setCursor(Qt::PointingHandCursor);
    m_skip->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 4px 2px; }"));
    TextLabel::setTone(m_skip, TextLabel::Tone::Secondary);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setAutoDefault(false);
    m_forward->setObjectName(QStringLiteral("forwardButton"));
    m_forward->setDefault(true);
    buttons->addWidget(m_skip);
    buttons->addWidget(m_back);
    buttons->addStretch(1);
    buttons->addWidget(m_forward);
    navigation->addLayout(buttons);
    layout->addLayout(navigation);

    connect(m_skip, &QPushButton::clicked, this, &WelcomeView::finish);
    connect(m_back, &QPushButton::clicked, this, [this] {
        m_walkthrough.back();
        showPage();
    });
    connect(m_forward, &QPushButton::clicked, this, [this] {
        // The last page has to be caught first: next() does nothing there, so the button would
        // never close the sheet.
        if (m_walkthrough.isLastPage()) {
            finish();
            return;
        }
        m_walkthrough.next();
        showPage();
    });
    // Fills the widgets for page 1; until here the title, subtitle and picture are empty.
    showPage();
}

// Brings every page-dependent widget in line with m_walkthrough. It sets each of them on every
// call, whichever page was shown before, so it works the same after a step forward or back.
void WelcomeView::showPage()
{
    const Walkthrough &walk = m_walkthrough;
    const WalkthroughStep &step = walk.step();
    const qreal ratio = devicePixelRatioF();
    const std::optional<QPixmap> &art = AppArt::woodcut();
    // showsPicture is true only when art holds a value, so the dereference never meets an empty
    // optional. Both pixmaps are drawn anew for the screen's current pixel ratio.
    m_picture->setPixmap(walk.showsPicture(art.has_value()) ? framedPicture(*art, ratio) : symbolTile(step, ratio));

    m_title->setText(step.title);
    m_title->setFont(walk.page() == 0 ? Theme::serifFont(40, QFont::Bold)
                                      : Theme::font(Theme::TextStyle::Title2, QFont::Bold));
    m_subtitle->setText(step.subtitle);
    // Hiding the card also takes it out of the layout, so the other pages are centred without a
    // gap for it.
    m_supportCard->setVisible(walk.showsSupportBlock());

    m_indicator->setPage(walk.page(), walk.pageCount(), step.tint, walk.indicatorLabel());
    m_skip->setVisible(walk.showsSkip());
    m_back->setVisible(walk.showsBack());
    m_forward->setText(walk.forwardTitle());
    m_forward->setAccessibleName(walk.forwardTitle());
    // The button takes on the page's tint, which replaces the amber it was built with.
    m_forward->setButtonStyle({step.tint, true, true});
    m_forward->setDefault(true);
    // All pages share one scroll area, so a page would otherwise open at the position the previous
    // one was scrolled to.
    m_scroll->verticalScrollBar()->setValue(0);
}

void WelcomeView::finish()
{
    // Reached from "Skip" and from the forward button on the last page. Escape rejects the dialog
    // without coming here, so the setting then stays as it was.
    Walkthrough::finish(m_preferences);
    accept();
}

void WelcomeView::showEvent(QShowEvent *event)
{
    SheetFit::fitOwner(this, preferredSize.height());
    QDialog::showEvent(event);
}

void WelcomeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const Theme::Style style = Theme::style(m_preferences);
    // Renders on the first paint and again when the style differs from the one last rendered;
    // other repaints reuse the pixmap. The initial value of m_backdropStyle does not matter, since
    // a null pixmap forces the first rendering.
    if (m_backdrop.isNull() || m_backdropStyle != style) {
        m_backdrop = StainedGlassBackground::render(size(), style, palette(), devicePixelRatioF());
        m_backdropStyle = style;
    }
    painter.drawPixmap(0, 0, m_backdrop);
}

} // namespace tomekeeper
