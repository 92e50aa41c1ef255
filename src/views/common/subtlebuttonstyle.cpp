#include "views/common/subtlebuttonstyle.h"

#include "views/common/theme.h"

namespace tomekeeper {

QColor SubtleButtonStyle::colour(bool destructive) const
{
    return destructive ? Theme::ruby() : tint;
}

QFont SubtleButtonStyle::font() const
{
    return Theme::font(large ? Theme::TextStyle::Body : Theme::TextStyle::Callout,
                       prominent ? QFont::DemiBold : QFont::Normal);
}

QMargins SubtleButtonStyle::padding() const
{
    return large ? QMargins(18, 11, 18, 11) : QMargins(14, 6, 14, 6);
}

} // namespace tomekeeper
