#pragma once

#include <QProxyStyle>

namespace tomekeeper {

// The desktop setting where one click activates an item in a list, or where it does not.
class SingleClickStyle : public QProxyStyle {
public:
    explicit SingleClickStyle(bool clickActivates);

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override;

private:
    bool m_clickActivates;
};

} // namespace tomekeeper
