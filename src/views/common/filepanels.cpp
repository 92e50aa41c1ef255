#include "views/common/filepanels.h"

#include "views/common/accessiblerows.h"

#include <QDateTime>
#include <QFileDialog>
#include <QHeaderView>
#include <QListView>
#include <QTreeView>

#include <algorithm>

namespace tomekeeper {

namespace {

// The toolkit's own panel opens its detail columns narrower than their texts; the name takes what is left.
void widenColumns(QFileDialog &dialog)
{
    auto *details = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!details || details->header()->count() < 4)
        return;
    QHeaderView *header = details->header();
    const QFontMetrics metrics(details->font());
    const QDateTime sample(QDate(2026, 12, 31), QTime(23, 59));
    const int padding = 3 * metrics.averageCharWidth();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->resizeSection(1, metrics.horizontalAdvance(QStringLiteral("999.99 KiB")) + padding);
    header->resizeSection(2, metrics.horizontalAdvance(QStringLiteral("Spreadsheet File")) + padding);
    header->resizeSection(3, metrics.horizontalAdvance(details->locale().toString(sample, QLocale::ShortFormat)) +
                                 padding);
}

QString run(QFileDialog &dialog)
{
    // The panel's list view (its other view mode) counts its rows from the model's top while reading them from
    // the open folder, which sends screen readers after rows that are not there; our list interface reads both
    // from the open folder.
    if (auto *list = dialog.findChild<QListView *>(QStringLiteral("listView")))
        AccessibleRows::attach(list, [](const QModelIndex &) { return QList<AccessibleRows::Button>(); });
    // Only the toolkit's own panel takes this size; a desktop's panel keeps its own.
    dialog.resize(std::max(dialog.width(), FilePanels::minimumWidth),
                  std::max(dialog.height(), FilePanels::minimumHeight));
    widenColumns(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

QString FilePanels::open(QWidget *parent, const QString &title, const QString &filter, const QString &folder)
{
    QFileDialog dialog(parent, title, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return run(dialog);
}

QString FilePanels::save(QWidget *parent, const QString &title, const QString &proposedName, const QString &filter)
{
    QFileDialog dialog(parent, title, proposedName, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    return run(dialog);
}

} // namespace tomekeeper
