/*
 * Answers the single-click activation hint with a fixed value, whatever the platform's style says,
 * and passes the other hints to the base style.
 */
#include "support/singleclickstyle.h"

namespace tomekeeper {

SingleClickStyle::SingleClickStyle(bool clickActivates)
    : m_clickActivates(clickActivates)
{
}

int SingleClickStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                                QStyleHintReturn *returnData) const
{
    if (hint == SH_ItemView_ActivateItemOnSingleClick)
        return m_clickActivates ? 1 : 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

} // namespace tomekeeper
