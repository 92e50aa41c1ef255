#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace tomekeeper {

// The platform's placeholder for an empty screen: a large symbol, a title, an optional description and
// optional actions below. Usually framed with EmptyStateCard.
class ContentUnavailableView : public QWidget {
    Q_OBJECT

public:
    ContentUnavailableView(const QString &symbol, const QString &title, const QString &description = {},
                           QWidget *parent = nullptr);

    QString title() const;
    QString description() const;
    void setTitle(const QString &title);
    void setDescription(const QString &description);
    // Buttons and other actions, centred under the texts in the order added.
    void addAction(QWidget *action);

protected:
    void changeEvent(QEvent *event) override;

private:
    void updateSymbol();

    QString m_symbol;
    QLabel *m_symbolLabel;
    QLabel *m_titleLabel;
    QLabel *m_descriptionLabel;
    QVBoxLayout *m_actions;
};

} // namespace tomekeeper
