/*
 * Turns an update checker's prompt into a message box and carries the answer back to the checker.
 * The prompt's kind selects the buttons, and open wires the closing handler before it shows the
 * box. It returns without waiting, so the answer is dealt with later, in that handler.
 */
#include "views/window/updatealert.h"

#include <QAbstractButton>
#include <QPointer>
#include <QPushButton>

namespace tomekeeper {

std::vector<UpdateAlert::Button> UpdateAlert::buttons(UpdateChecker::Prompt::Kind kind)
{
    if (kind == UpdateChecker::Prompt::Kind::UpdateAvailable) {
        return {{QStringLiteral("Update & Relaunch"), QMessageBox::AcceptRole, true, true},
                {QStringLiteral("Later"), QMessageBox::RejectRole, false, false}};
    }
    return {{QStringLiteral("OK"), QMessageBox::AcceptRole, true, false}};
}

QMessageBox *UpdateAlert::open(const UpdateChecker::Prompt &prompt, UpdateChecker &checker, QWidget *parent)
{
    auto *alert = new QMessageBox(parent);
    alert->setObjectName(QStringLiteral("updateAlert"));
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // Shown as given, never looked up for translation.
    alert->setText(prompt.title);
    alert->setInformativeText(prompt.message);
    alert->setWindowTitle(prompt.title);
    // A title that looks like markup is shown literally.
    alert->setTextFormat(Qt::PlainText);
    alert->setIcon(QMessageBox::Information);
    QAbstractButton *install = nullptr;
    for (const Button &button : buttons(prompt.kind)) {
        QPushButton *added = alert->addButton(button.text, button.role);
        added->setAccessibleName(button.text);
        if (button.isDefault)
            alert->setDefaultButton(added);
        if (button.role == QMessageBox::RejectRole)
            alert->setEscapeButton(added);
        if (button.installs)
            install = added;
    }
    // The lone "OK" has no reject role, so the default button also answers Escape.
    if (!alert->escapeButton())
        alert->setEscapeButton(alert->defaultButton());

    // Copied because the prompt is only a reference and may be gone by the time the alert closes.
    // The QPointer likewise turns null if the checker is destroyed first.
    const QUuid id = prompt.id;
    QPointer<UpdateChecker> target(&checker);
    QObject::connect(alert, &QMessageBox::finished, alert, [alert, install, id, target] {
        if (!target)
            return;
        // With only "OK", install stays null and this is false.
        const bool installs = install && alert->clickedButton() == install;
        // A newer prompt that arrived meanwhile is not this alert's to clear.
        if (target->prompt() && target->prompt()->id == id)
            target->setPrompt(std::nullopt);
        if (installs)
            target->installUpdate();
    });
    // The box deletes itself on closing, so the returned pointer must not be used after that.
    alert->open();
    return alert;
}

} // namespace tomekeeper
