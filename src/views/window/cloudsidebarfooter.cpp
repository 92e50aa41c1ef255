/*
 * Wraps the sync status view in a flat button, so the whole strip takes the click. When the
 * session signals a change, follow copies the status view's accessible name to the button and has
 * the enclosing layout ask for its size again.
 */
#include "views/window/cloudsidebarfooter.h"

#include "services/cloud/cloudsession.h"
#include "views/common/cloudsyncstatusview.h"
#include "views/common/theme.h"

#include <QHBoxLayout>

namespace tomekeeper {

CloudSidebarFooter::CloudSidebarFooter(CloudSession &session, QWidget *parent)
    : QPushButton(parent)
    , m_status(new CloudSyncStatusView(session, false, this))
{
    setObjectName(QStringLiteral("sidebarFooter"));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Cloud sync status \u2014 open My Profile to manage your account"));
    setAutoFillBackground(true);
    QPalette material = palette();
    material.setColor(QPalette::Button, Theme::material(Theme::Material::Regular, material));
    material.setColor(QPalette::Window, Theme::material(Theme::Material::Regular, material));
    setPalette(material);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(m_status);
    // The status lets clicks through to the button it labels.
    m_status->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&session, &CloudSession::changed, this, &CloudSidebarFooter::follow);
    // The signal tells only of later changes, so the name is set once here.
    follow();
}

// The button has no text or icon of its own to measure, so its size comes from the layout holding
// the status view.
QSize CloudSidebarFooter::sizeHint() const
{
    return layout()->sizeHint();
}

void CloudSidebarFooter::follow()
{
    setAccessibleName(m_status->accessibleName());
    updateGeometry();
}

} // namespace tomekeeper
