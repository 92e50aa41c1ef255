#pragma once

#include <QProgressBar>

namespace tomekeeper {

class ModelContext;

// A thin bar along the foot of the window while a large save is written (the window paints but takes no
// input meanwhile), so a long save shows how far it has gone.
class SaveProgressBar : public QProgressBar {
    Q_OBJECT

public:
    explicit SaveProgressBar(ModelContext &context, QWidget *parent = nullptr);

private:
    void follow(qsizetype done, qsizetype total);
};

} // namespace tomekeeper
