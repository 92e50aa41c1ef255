#include "views/window/saveprogressbar.h"

#include "store/modelcontext.h"

namespace tomekeeper {

SaveProgressBar::SaveProgressBar(ModelContext &context, QWidget *parent)
    : QProgressBar(parent)
{
    setObjectName(QStringLiteral("saveProgress"));
    setAccessibleName(QStringLiteral("Saving"));
    setTextVisible(false);
    setFixedHeight(4);
    hide();
    connect(&context, &ModelContext::saveProgress, this, &SaveProgressBar::follow);
}

void SaveProgressBar::follow(qsizetype done, qsizetype total)
{
    // The rows are counted as ints by the bar; a ratio keeps any count in range.
    constexpr int steps = 1000;
    setRange(0, steps);
    setValue(total > 0 ? int(done * steps / total) : steps);
    setVisible(done < total);
}

} // namespace tomekeeper
