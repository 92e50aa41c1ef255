/*
 * Presents the session's sync state through a symbol or spinner, a title and a detail line. A
 * change of the session or of the palette leads to refresh(), which asks CloudSyncStatusRules what
 * to show and spreads the answer over the child widgets. The whole detail text is kept in
 * m_detailText, because the label may hold a shortened copy; fitDetail() derives the label's text
 * from it after each refresh and each resize.
 */
#include "views/common/cloudsyncstatusview.h"

#include "services/cloud/cloudsession.h"
#include "views/common/busyindicator.h"
#include "views/common/cloudsyncstatusrules.h"
#include "views/common/symbols.h"
#include "views/common/textlabel.h"
#include "views/common/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace tomekeeper {

namespace {

// One fixed width for both icons keeps the texts from shifting when the symbol, asked for at 16,
// gives way to the spinner of 14.
constexpr int iconFrameWidth = 18;

QColor tintColour(CloudSyncStatusRules::Tint tint, const QPalette &palette)
{
    switch (tint) {
    case CloudSyncStatusRules::Tint::Secondary:
        return Theme::secondaryText(palette);
    case CloudSyncStatusRules::Tint::Amber:
        return Theme::amber();
    case CloudSyncStatusRules::Tint::Emerald:
        return Theme::emerald();
    case CloudSyncStatusRules::Tint::Red:
        return Theme::systemRed();
    }
    return palette.color(QPalette::WindowText);
}

} // namespace

CloudSyncStatusView::CloudSyncStatusView(CloudSession &session, bool compact, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_compact(compact)
{
    setObjectName(QStringLiteral("cloudSyncStatus"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);

    auto *iconFrame = new QWidget(this);
    iconFrame->setFixedWidth(iconFrameWidth);
    auto *iconLayout = new QHBoxLayout(iconFrame);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    m_symbol = new QLabel(iconFrame);
    m_symbol->setObjectName(QStringLiteral("cloudSyncStatusSymbol"));
    m_symbol->setAlignment(Qt::AlignCenter);
    m_spinner = new BusyIndicator(14, iconFrame);
    m_spinner->setObjectName(QStringLiteral("cloudSyncStatusSpinner"));
    iconLayout->addWidget(m_symbol, 0, Qt::AlignCenter);
    iconLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    row->addWidget(iconFrame, 0, Qt::AlignVCenter);

    auto *lines = new QVBoxLayout;
    lines->setSpacing(1);
    m_title = TextLabel::make(QString(), compact ? Theme::TextStyle::Caption : Theme::TextStyle::Subheadline,
                              TextLabel::Tone::Primary, this);
    m_title->setObjectName(QStringLiteral("cloudSyncStatusTitle"));
    m_title->setFont(Theme::font(compact ? Theme::TextStyle::Caption : Theme::TextStyle::Subheadline, QFont::DemiBold));
    m_detail = TextLabel::make(QString(), Theme::TextStyle::Caption2, TextLabel::Tone::Secondary, this);
    m_detail->setObjectName(QStringLiteral("cloudSyncStatusDetail"));
    if (!compact) {
        m_detail->setWordWrap(true);
        // Limits the wrapped detail to two lines of its own font, so a long message cannot make
        // the widget taller.
        m_detail->setMaximumHeight(2 * m_detail->fontMetrics().lineSpacing());
    } else {
        // The cut text must not become the width the line asks for, or it would never grow back.
        m_detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    lines->addWidget(m_title);
    lines->addWidget(m_detail);
    row->addLayout(lines, 1);

    // The connection ends with this view, but the session is held by reference and read on every
    // refresh, so it must outlive the view's use of it.
    connect(&session, &CloudSession::changed, this, &CloudSyncStatusView::refresh);
    // The signal reports changes only, so the state at construction has to be fetched here.
    refresh();
}

QSize CloudSyncStatusView::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    if (m_compact) {
        // Wide enough for the whole detail line; it is cut only when less room is given.
        const int text =
            std::max(m_title->sizeHint().width(), m_detail->fontMetrics().horizontalAdvance(m_detailText) + 2);
        // The layout counts a label with an Ignored policy as zero wide, so the width is added up
        // by hand: with a widest text of 120 it is 18 + 9 + 120 = 147.
        hint.setWidth(iconFrameWidth + layout()->spacing() + text);
    }
    return hint;
}

QString CloudSyncStatusView::title() const
{
    return m_title->text();
}

QString CloudSyncStatusView::detail() const
{
    // Gives the whole text, even while the label shows it cut.
    return m_detailText;
}

void CloudSyncStatusView::refresh()
{
    const CloudSyncStatusRules::Presentation shown = CloudSyncStatusRules::presentation(m_session);
    // Hiding the spinner also stops its timer, through its hide event.
    m_spinner->setVisible(shown.spinner);
    m_symbol->setVisible(!shown.spinner);
    if (!shown.spinner)
        m_symbol->setPixmap(Symbols::pixmap(shown.symbol, 16, tintColour(shown.tint, palette()), devicePixelRatioF()));
    m_title->setText(shown.title);
    // Set before fitDetail() and updateGeometry(), since the fitting and the size hint both read
    // it.
    m_detailText = shown.detail;
    fitDetail();
    // The compact size hint depends on the texts, so the parent layout must be told to ask for it
    // again.
    if (m_compact)
        updateGeometry();
    // One element for screen readers: the title, a full stop and the detail.
    setAccessibleName(shown.accessibleText());
}

// Starts from m_detailText each time rather than from the label, so widening the view brings back
// what an earlier cut removed. While the label has no width yet, the whole text goes in and a
// later resize cuts it.
void CloudSyncStatusView::fitDetail()
{
    // The compact form keeps to one line, cut with an ellipsis.
    if (m_compact && m_detail->width() > 0)
        m_detail->setText(m_detail->fontMetrics().elidedText(m_detailText, Qt::ElideRight, m_detail->width()));
    else
        m_detail->setText(m_detailText);
    // The tooltip offers the whole text only while the label shows a cut one.
    m_detail->setToolTip(m_detail->text() == m_detailText ? QString() : m_detailText);
}

void CloudSyncStatusView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The layout has already placed the children for the new size, so the label's width is current
    // here.
    fitDetail();
}

void CloudSyncStatusView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // The detail's own colour is worked out from ours, so it follows a new one (the dark top bar).
        TextLabel::setTone(m_detail, TextLabel::Tone::Secondary);
        // The symbol's pixmap was tinted with the old palette and has to be drawn again.
        refresh();
    }
}

} // namespace tomekeeper
