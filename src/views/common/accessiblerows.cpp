/*
 * Gives item views with painted buttons an accessible tree of list, rows and buttons, none of
 * which but the list has a widget behind it. attach() hangs the button callback on the view, and
 * interfaceFor() answers with a RowList only for views that carry one. Rows and buttons are made
 * when first asked for, registered with QAccessible and remembered by id in their parent, which
 * deletes them in its destructor. What a button says or does is not stored: each question runs the
 * callback again, so answers follow the current model.
 */
#include "views/common/accessiblerows.h"

#include "views/common/accessibility.h"

#include <QAbstractItemView>
#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QAccessibleWidget>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTreeView>

#include <algorithm>

namespace tomekeeper {

namespace {

// Kept on the view, so the factory finds the buttons of the view it is asked about.
class ButtonSource : public QObject {
public:
    ButtonSource(AccessibleRows::Buttons buttons, QAbstractItemView *view)
        : QObject(view)
        , m_buttons(std::move(buttons))
    {
        // sourceOf() finds the object by this name. The class declares no Q_OBJECT, so the type in
        // findChild() cannot tell it from other objects; no other direct child of the view may use
        // the name.
        setObjectName(QStringLiteral("accessibleRowButtons"));
    }

    // In reading order: line by line, left to right, as painted.
    QList<AccessibleRows::Button> buttons(const QModelIndex &index) const
    {
        if (!index.isValid())
            return {};
        QList<AccessibleRows::Button> all = m_buttons(index);
        // One button without a rectangle has no place in the order, so then the whole list stays
        // as the callback gave it. An empty list counts as placed and sorts to itself.
        const bool placed =
            std::all_of(all.cbegin(), all.cend(), [](const auto &button) { return !button.rect.isEmpty(); });
        if (placed) {
            // The top edge decides first, then the left: buttons at (top 10, left 200), (10, 40)
            // and (50, 0) come out as (10, 40), (10, 200), (50, 0). Equal corners keep the
            // callback's order.
            std::stable_sort(all.begin(), all.end(),
                             [](const AccessibleRows::Button &a, const AccessibleRows::Button &b) {
                                 return std::pair(a.rect.top(), a.rect.left()) < std::pair(b.rect.top(), b.rect.left());
                             });
        }
        return all;
    }

private:
    AccessibleRows::Buttons m_buttons;
};

ButtonSource *sourceOf(const QObject *view)
{
    return view ? view->findChild<ButtonSource *>(QStringLiteral("accessibleRowButtons"), Qt::FindDirectChildrenOnly)
                : nullptr;
}

QRect globalRect(const QAbstractItemView *view, const QRect &inViewport)
{
    return QRect(view->viewport()->mapToGlobal(inViewport.topLeft()), inViewport.size());
}

class RowItem;

// One painted button of a row.
class RowButton : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The plain pointer holds because the row deletes its buttons in its own destructor. The
    // position counts in the sorted list, so if the row's buttons change, this object speaks for
    // whichever button now stands there.
    RowButton(RowItem *row, int position)
        : m_row(row)
        , m_position(position)
    {
    }

    bool isValid() const override;
    // A painted button has no QObject of its own; it is reached only through its row.
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? button().name : QString(); }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return button().role; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.disabled = !button().enabled;
        return state;
    }
    bool pressable() const
    {
        const AccessibleRows::Button current = button();
        return current.enabled && current.press;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override { return pressable() ? QStringList{pressAction()} : QStringList(); }
    void doAction(const QString &name) override
    {
        // button() returns a copy that lives until the call is over, so the callable stays alive
        // even if pressing it changes the model.
        if (name == pressAction() && pressable())
            button().press();
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    AccessibleRows::Button button() const;

    RowItem *m_row;
    int m_position;
};

// One row of the list, holding its buttons.
class RowItem : public QAccessibleInterface {
public:
    RowItem(QAbstractItemView *view, const QModelIndex &index)
        : m_view(view)
        , m_index(index)
    {
    }
    ~RowItem() override
    {
        for (QAccessible::Id id : std::as_const(m_buttons))
            QAccessible::deleteAccessibleInterface(id);
    }

    QAbstractItemView *view() const { return m_view; }
    QModelIndex index() const { return m_index; }
    QList<AccessibleRows::Button> buttons() const
    {
        const ButtonSource *source = sourceOf(m_view);
        return source && isValid() ? source->buttons(m_index) : QList<AccessibleRows::Button>();
    }

    // The pointer turns null when the view is destroyed, and the persistent index turns invalid
    // when its row is removed or the model is reset, as CheckedOutModel::reload() does. A reset
    // therefore ends every row item made before it.
    bool isValid() const override { return m_view && m_index.isValid(); }
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // x and y are screen coordinates, like those of rect(). A button without a rectangle
        // reports that of the whole row, so it matches anywhere in the row unless an earlier
        // button does.
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface *button = child(i);
            if (button && button->rect().contains(x, y))
                return button;
        }
        return nullptr;
    }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Fills the gap up to the index, so that the place in m_buttons equals the button's
        // position: a first request for 2 creates 0, 1 and 2. Later requests get the same objects
        // back.
        while (m_buttons.size() <= index)
            m_buttons.append(QAccessible::registerAccessibleInterface(
                new RowButton(const_cast<RowItem *>(this), int(m_buttons.size()))));
        return QAccessible::accessibleInterface(m_buttons.at(index));
    }
    int childCount() const override { return int(buttons().size()); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (qsizetype i = 0; i < m_buttons.size(); ++i) {
            // Ids stay in m_buttons when the row comes to have fewer buttons, so a position past
            // the present count is answered with -1.
            if (QAccessible::accessibleInterface(m_buttons.at(i)) == child)
                return int(i) < childCount() ? int(i) : -1;
        }
        return -1;
    }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name: {
            // A model that has no accessible text falls back to what it displays. CheckedOutModel
            // gives title, borrower and due status here.
            const QString spoken = m_index.data(Qt::AccessibleTextRole).toString();
            return spoken.isEmpty() ? m_index.data(Qt::DisplayRole).toString() : spoken;
        }
        case QAccessible::Description:
            return m_index.data(Qt::AccessibleDescriptionRole).toString();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return isValid() ? globalRect(m_view, m_view->visualRect(m_index)) : QRect(); }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid())
            return state;
        state.focusable = true;
        state.focused = m_view->hasFocus() && m_view->currentIndex() == QModelIndex(m_index);
        if (m_view->selectionMode() != QAbstractItemView::NoSelection) {
            state.selectable = true;
            state.selected = m_view->selectionModel() && m_view->selectionModel()->isSelected(m_index);
        }
        state.invisible = !m_view->viewport()->rect().intersects(m_view->visualRect(m_index));
        return state;
    }

private:
    QPointer<QAbstractItemView> m_view;
    QPersistentModelIndex m_index;
    mutable QList<QAccessible::Id> m_buttons;
};

// Defined down here because RowItem has to be complete before its methods can be called.
bool RowButton::isValid() const
{
    return m_row->isValid() && m_position < m_row->childCount();
}

QAccessibleInterface *RowButton::parent() const
{
    return m_row;
}

AccessibleRows::Button RowButton::button() const
{
    const QList<AccessibleRows::Button> all = m_row->buttons();
    // The list may have shrunk since this object was made; a default button then stands in for the
    // lost one.
    return m_position < all.size() ? all.at(m_position) : AccessibleRows::Button{};
}

QRect RowButton::rect() const
{
    const AccessibleRows::Button current = button();
    if (current.rect.isEmpty() || !m_row->isValid())
        return m_row->rect();
    return globalRect(m_row->view(), current.rect);
}

// The list: its rows as items, nothing else (scroll bars and the viewport are not the list's content).
class RowList : public QAccessibleWidget {
public:
    explicit RowList(QAbstractItemView *view)
        : QAccessibleWidget(view, QAccessible::List)
    {
    }
    // Deleting a row item deletes its button interfaces in turn.
    ~RowList() override
    {
        for (const auto &row : std::as_const(m_rows))
            QAccessible::deleteAccessibleInterface(row.second);
    }

    QAbstractItemView *view() const { return static_cast<QAbstractItemView *>(widget()); }
    const QTreeView *tree() const { return qobject_cast<const QTreeView *>(view()); }

    // A tree reads as one list in the order it shows its rows: each row, then its own rows while it is
    // expanded.
    QList<QModelIndex> treeRows() const
    {
        QList<QModelIndex> rows;
        const QAbstractItemModel *model = view()->model();
        if (!model)
            return rows;
        // Recursion needs a named callable, hence std::function. If A is expanded with A1 and A2
        // and is followed by B, the result is A, A1, A2, B at positions 0 to 3. A hidden row is
        // skipped together with the rows below it.
        const std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
            for (int row = 0; row < model->rowCount(parent); ++row) {
                if (tree()->isRowHidden(row, parent))
                    continue;
                const QModelIndex index = model->index(row, 0, parent);
                rows.append(index);
                if (tree()->isExpanded(index))
                    walk(index);
            }
        };
        walk(view()->rootIndex());
        return rows;
    }
    QModelIndex rowIndex(int position) const
    {
        if (tree()) {
            const QList<QModelIndex> rows = treeRows();
            return position >= 0 && position < rows.size() ? rows.at(position) : QModelIndex();
        }
        const QAbstractItemModel *model = view()->model();
        // No range check here: a position out of range relies on the model's index() to return an
        // invalid index, which child() turns into null.
        return model ? model->index(position, 0, view()->rootIndex()) : QModelIndex();
    }
    int positionOf(const QModelIndex &index) const
    {
        if (!index.isValid())
            return -1;
        // treeRows() holds column 0 only, so an index from another column is moved there first. A
        // row under a collapsed parent is not found and gives -1.
        return tree() ? int(treeRows().indexOf(index.siblingAtColumn(0))) : index.row();
    }

    int childCount() const override
    {
        if (tree())
            return int(treeRows().size());
        const QAbstractItemModel *model = view()->model();
        return model ? model->rowCount(view()->rootIndex()) : 0;
    }
    QAccessibleInterface *child(int index) const override
    {
        const QModelIndex row = rowIndex(index);
        if (!row.isValid())
            return nullptr;
        // Rows that left the model go with their interfaces.
        for (auto it = m_rows.begin(); it != m_rows.end();) {
            // Checked before the search below, since dead entries would otherwise pile up with
            // each model reset. erase() returns the next entry, so the iterator moves on only in
            // the other branch.
            if (!it->first.isValid()) {
                QAccessible::deleteAccessibleInterface(it->second);
                it = m_rows.erase(it);
            } else {
                ++it;
            }
        }
        // A persistent index follows its row, so it cannot be a hash key; the rows asked for are few.
        for (const auto &[known, id] : std::as_const(m_rows)) {
            if (known == row)
                return QAccessible::accessibleInterface(id);
        }
        const QAccessible::Id id = QAccessible::registerAccessibleInterface(new RowItem(view(), row));
        m_rows.append({QPersistentModelIndex(row), id});
        return QAccessible::accessibleInterface(id);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto *row = dynamic_cast<const RowItem *>(child);
        // Null, other kinds of interface, rows that have left the model and rows of another view
        // are all refused with -1.
        return row && row->isValid() && row->view() == view() ? positionOf(row->index()) : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // Assistive tools ask in screen coordinates, while indexAt() expects those of the
        // viewport.
        const QPoint inViewport = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = view()->indexAt(inViewport);
        return index.isValid() ? child(positionOf(index)) : nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        const QModelIndex current = view()->currentIndex();
        return view()->hasFocus() && current.isValid() ? child(positionOf(current)) : nullptr;
    }

private:
    mutable QList<std::pair<QPersistentModelIndex, QAccessible::Id>> m_rows;
};

} // namespace

void AccessibleRows::attach(QAbstractItemView *view, Buttons buttons)
{
    Accessibility::install();
    // The view owns the source as its parent. It must exist before the query below, because
    // interfaceFor() recognises the view by it.
    new ButtonSource(std::move(buttons), view);
    // An interface made earlier (naming the view makes one while a screen reader listens) is the
    // toolkit's; drop it so the next question gets ours.
    QAccessibleInterface *existing = QAccessible::queryAccessibleInterface(view);
    // If no interface existed yet, the query has just made a RowList through the factory, and that
    // one is kept.
    if (existing && !dynamic_cast<RowList *>(existing))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

QAccessibleInterface *AccessibleRows::interfaceFor(QObject *object)
{
    auto *view = qobject_cast<QAbstractItemView *>(object);
    // Null for other objects lets Qt go on to its own interfaces for them.
    return view && sourceOf(view) ? new RowList(view) : nullptr;
}

} // namespace tomekeeper
