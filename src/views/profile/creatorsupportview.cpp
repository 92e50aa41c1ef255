/*
 * Builds the support block once, in the constructor, and keeps no state that changes later. The
 * compact flag affects only the spacing and the text style of the introduction. A click passes an
 * address from CreatorSupportLinks to the desktop, and the same layout that places the two buttons
 * answers whether they fit in one row.
 */
#include "views/profile/creatorsupportview.h"

#include "views/common/fittingrowlayout.h"
#include "views/common/subtlebutton.h"
#include "views/common/textlabel.h"
#include "views/common/theme.h"
#include "views/profile/creatorsupportlinks.h"

#include <QDesktopServices>
#include <QLabel>
#include <QVBoxLayout>

namespace tomekeeper {

CreatorSupportView::CreatorSupportView(bool compact, bool showsIntroduction, QWidget *parent)
    : QWidget(parent)
    , m_compact(compact)
    , m_showsIntroduction(showsIntroduction)
    , m_youtube(new SubtleButton(QStringLiteral("Subscribe on YouTube"), {Theme::sapphire(), false, false}, this))
    , m_instagram(new SubtleButton(QStringLiteral("Follow on Instagram"), {Theme::violet(), false, false}, this))
    , m_buttons(new FittingRowLayout(10, 8))
{
    setObjectName(QStringLiteral("creatorSupportView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(compact ? 8 : 12);

    if (showsIntroduction) {
        QLabel *headline = TextLabel::wrapping(QStringLiteral("Enjoying Quillory?"), Theme::TextStyle::Headline,
                                               TextLabel::Tone::Primary, this);
        headline->setObjectName(QStringLiteral("supportHeadline"));
        layout->addWidget(headline);
        QLabel *introduction = TextLabel::wrapping(
            QStringLiteral("Subscribe on YouTube and follow on Instagram to support what I\u2019m building and see "
                           "what\u2019s next."),
            compact ? Theme::TextStyle::Caption : Theme::TextStyle::Callout, TextLabel::Tone::Secondary, this);
        introduction->setObjectName(QStringLiteral("supportIntroduction"));
        layout->addWidget(introduction);
    }

    m_youtube->setObjectName(QStringLiteral("youtubeButton"));
    m_youtube->setToolTip(QStringLiteral("Open Corvane on YouTube in your browser"));
    // Push buttons inside a dialog are auto-default unless told otherwise, so Return could open
    // the browser unasked.
    m_youtube->setAutoDefault(false);
    m_instagram->setObjectName(QStringLiteral("instagramButton"));
    m_instagram->setToolTip(instagramToolTip());
    m_instagram->setAutoDefault(false);
    // The handler uses nothing of the view; the address is looked up at the click.
    connect(m_youtube, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(CreatorSupportLinks::youtube()); });
    connect(m_instagram, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(CreatorSupportLinks::instagram()); });
    m_buttons->addWidget(m_youtube);
    m_buttons->addWidget(m_instagram);
    // The row was created without a parent; adding it here gives it to the outer layout, which
    // then owns it.
    layout->addLayout(m_buttons);

    QLabel *offline =
        TextLabel::wrapping(QStringLiteral("Completely optional. Links open in your browser; Quillory stays offline."),
                            Theme::TextStyle::Caption2, TextLabel::Tone::Secondary, this);
    offline->setObjectName(QStringLiteral("supportOfflineNote"));
    layout->addWidget(offline);
}

bool CreatorSupportView::buttonsSideBySide() const
{
    // Before the first layout pass the row has no width yet, so the block's own width is used. The
    // outer layout has no margins, so both describe the same space.
    return m_buttons->fitsInRow(m_buttons->geometry().width() > 0 ? m_buttons->geometry().width() : width());
}

// Static, so the text can be had without a view. With the default account it reads "Open
// @quillory.example on Instagram in your browser".
QString CreatorSupportView::instagramToolTip()
{
    return QStringLiteral("Open @") + CreatorSupportLinks::instagramAccount() +
           QStringLiteral(" on Instagram in your browser");
}

} // namespace tomekeeper
