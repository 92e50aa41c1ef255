#include "views/common/accessibility.h"

#include "views/common/accessiblerows.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>

#include <mutex>

namespace tomekeeper {

namespace {

// The popup's list keeps the chosen entry selected while it is closed too, so a screen reader finds the
// choice as the list's selected item, where it looks for it.
void keepChoiceSelected(QComboBox *combo)
{
    const auto select = [combo] {
        QItemSelectionModel *selection = combo->view()->selectionModel();
        const QModelIndex choice =
            combo->model()->index(combo->currentIndex(), combo->modelColumn(), combo->rootModelIndex());
        if (choice.isValid())
            selection->setCurrentIndex(choice, QItemSelectionModel::ClearAndSelect);
        else
            selection->clear();
    };
    select();
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo, select);
}

// A combo box whose name is its accessible name or its label, and whose value is the chosen entry, which it
// also offers as its (read-only) text and as the selected item of its list. The toolkit's own names it by the
// entry on this platform, which a screen reader then reads twice.
class LabelledComboBox : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LabelledComboBox(QComboBox *combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox)
    {
        keepChoiceSelected(combo);
    }

    QComboBox *combo() const { return static_cast<QComboBox *>(widget()); }
    QString choice() const { return combo()->isEditable() ? combo()->lineEdit()->text() : combo()->currentText(); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: {
            if (!combo()->accessibleName().isEmpty())
                return combo()->accessibleName();
            const auto labels = relations(QAccessible::Label);
            for (const auto &[label, relation] : labels) {
                if (const QString name = label->text(QAccessible::Name); !name.isEmpty())
                    return name;
            }
            return combo()->currentText();
        }
        case QAccessible::Value:
            return choice();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    // The popup's list, and the line edit of an editable box.
    int childCount() const override { return combo()->isEditable() ? 2 : 1; }
    QAccessibleInterface *child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(combo()->view());
        if (index == 1 && combo()->isEditable())
            return QAccessible::queryAccessibleInterface(combo()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (child && child->object() == combo()->view())
            return 0;
        if (child && combo()->isEditable() && child->object() == combo()->lineEdit())
            return 1;
        return -1;
    }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = combo()->view()->isVisible();
        state.collapsed = !state.expanded;
        state.editable = combo()->isEditable();
        return state;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString &name) override
    {
        if (name != showMenuAction() && name != pressAction())
            return;
        if (combo()->view()->isVisible())
            combo()->hidePopup();
        else
            combo()->showPopup();
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    // The text: the choice, read-only, without a cursor or a selection of its own.
    QString text(int startOffset, int endOffset) const override
    {
        return choice().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(choice().size()); }
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }
};

QAccessibleInterface *factory(const QString &key, QObject *object)
{
    if (key == QLatin1String("QComboBox")) {
        if (auto *combo = qobject_cast<QComboBox *>(object))
            return new LabelledComboBox(combo);
    }
    return AccessibleRows::interfaceFor(object);
}

} // namespace

void Accessibility::install()
{
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(factory); });
}

} // namespace tomekeeper
