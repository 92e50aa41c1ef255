#pragma once

#include <QColor>
#include <QString>

#include <vector>

namespace tomekeeper {

class Preferences;

// One page of the welcome walkthrough.
struct WalkthroughStep {
    QString icon;
    QColor tint;
    QString title;
    QString subtitle;
};

// The walkthrough's pages and where the user is in them: which buttons show, what the forward button
// says, how the indicator reads. Only finishing or skipping touches the launch setting.
class Walkthrough {
public:
    Walkthrough();

    static std::vector<WalkthroughStep> makeSteps();

    const std::vector<WalkthroughStep> &steps() const { return m_steps; }
    int page() const { return m_page; }
    int pageCount() const { return int(m_steps.size()); }
    const WalkthroughStep &step() const { return m_steps.at(size_t(m_page)); }
    bool isLastPage() const { return !m_steps.empty() && m_page == pageCount() - 1; }

    // Page 1 offers "Skip"; every other page "Back".
    bool showsSkip() const { return m_page == 0; }
    bool showsBack() const { return m_page > 0; }
    QString forwardTitle() const;
    // The support block is on the last page only.
    bool showsSupportBlock() const { return isLastPage(); }
    // Page 1 shows the picture when there is one; every other page, and page 1 without it, the symbol tile.
    bool showsPicture(bool pictureAvailable) const { return m_page == 0 && pictureAvailable; }
    // "Page 3 of 6", counted from 1.
    QString indicatorLabel() const;

    void next();
    void back();
    // "Skip" and "Start Quillory": the walkthrough no longer opens at launch.
    static void finish(Preferences &preferences);

private:
    std::vector<WalkthroughStep> m_steps;
    int m_page = 0;
};

} // namespace tomekeeper
