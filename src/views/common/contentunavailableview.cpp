/*
 * Stacks a symbol, a title, a description and a column of action widgets, all centred. The
 * constructor builds the whole stack, and the setters then change texts in place. updateSymbol()
 * handles what depends on the palette, the symbol's pixmap and the description's tone, once at
 * construction and again after each palette change.
 */
#include "views/common/contentunavailableview.h"

#include "views/common/symbols.h"
#include "views/common/textlabel.h"
#include "views/common/theme.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace tomekeeper {

namespace {
constexpr int symbolSize = 44;
}

ContentUnavailableView::ContentUnavailableView(const QString &symbol, const QString &title, const QString &description,
                                               QWidget *parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_symbolLabel(new QLabel(this))
    , m_titleLabel(new QLabel(title, this))
    , m_descriptionLabel(new QLabel(description, this))
    , m_actions(new QVBoxLayout)
{
    setObjectName(QStringLiteral("contentUnavailableView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    m_symbolLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_symbolLabel);
    layout->addSpacing(4);

    m_titleLabel->setObjectName(QStringLiteral("title"));
    m_titleLabel->setFont(Theme::font(Theme::TextStyle::Title2, QFont::Bold));
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setWordWrap(true);
    layout->addWidget(m_titleLabel);

    m_descriptionLabel->setObjectName(QStringLiteral("description"));
    m_descriptionLabel->setFont(Theme::font(Theme::TextStyle::Body));
    m_descriptionLabel->setAlignment(Qt::AlignCenter);
    m_descriptionLabel->setWordWrap(true);
    // A hidden label takes no room in the layout, so the actions move up under the title when
    // there is no description.
    m_descriptionLabel->setVisible(!description.isEmpty());
    layout->addWidget(m_descriptionLabel);

    m_actions->setSpacing(8);
    m_actions->setContentsMargins(0, 6, 0, 0);
    // The action layout was created without a parent; joining it here gives it one, so that
    // addAction() can make its widgets children of this view.
    layout->addLayout(m_actions);

    updateSymbol();
}

QString ContentUnavailableView::title() const
{
    return m_titleLabel->text();
}

QString ContentUnavailableView::description() const
{
    return m_descriptionLabel->text();
}

void ContentUnavailableView::setTitle(const QString &title)
{
    m_titleLabel->setText(title);
}

void ContentUnavailableView::setDescription(const QString &description)
{
    m_descriptionLabel->setText(description);
    // Applies the constructor's rule again: a text set later brings the hidden label back, and an
    // empty one hides it.
    m_descriptionLabel->setVisible(!description.isEmpty());
}

void ContentUnavailableView::addAction(QWidget *action)
{
    // The action becomes a child of this view and is deleted with it.
    m_actions->addWidget(action, 0, Qt::AlignHCenter);
}

void ContentUnavailableView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        updateSymbol();
    QWidget::changeEvent(event);
}

// Works on the child labels only. Changing this view's own palette here would send another
// PaletteChange and call this method again.
void ContentUnavailableView::updateSymbol()
{
    const QColor secondary = Theme::secondaryText(palette());
    m_symbolLabel->setPixmap(Symbols::pixmap(m_symbol, symbolSize, secondary, devicePixelRatioF()));
    // A symbol that is not known hides its label instead of leaving a blank space above the title.
    m_symbolLabel->setVisible(Symbols::isKnown(m_symbol));
    TextLabel::setTone(m_descriptionLabel, TextLabel::Tone::Secondary);
}

} // namespace tomekeeper
