#pragma once

#include <QWidget>

class QLabel;

namespace tomekeeper {

class FittingRowLayout;
class SubtleButton;

// The support block: an optional two-line introduction, the two buttons that open the maker's channels in
// the browser (side by side when they fit, else stacked), and a line saying the app itself stays offline.
// It draws no card of its own; the places that show it frame it.
class CreatorSupportView : public QWidget {
    Q_OBJECT

public:
    CreatorSupportView(bool compact, bool showsIntroduction, QWidget *parent = nullptr);

    bool isCompact() const { return m_compact; }
    bool showsIntroduction() const { return m_showsIntroduction; }
    SubtleButton *youtubeButton() const { return m_youtube; }
    SubtleButton *instagramButton() const { return m_instagram; }
    // Whether the two buttons stand side by side at the block's current width.
    bool buttonsSideBySide() const;

    static QString instagramToolTip();

private:
    bool m_compact;
    bool m_showsIntroduction;
    SubtleButton *m_youtube;
    SubtleButton *m_instagram;
    FittingRowLayout *m_buttons;
};

} // namespace tomekeeper
