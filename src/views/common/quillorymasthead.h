#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace tomekeeper {

class Preferences;

// The title banner: "Quillory" in the book face, amber in the stained-glass style, over a tagline.
class QuilloryMasthead : public QWidget {
    Q_OBJECT

public:
    QuilloryMasthead(Preferences &preferences, const QString &tagline, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QLabel *taglineLabel() const { return m_tagline; }
    // The colour the title is drawn in for the current style.
    QColor titleColour() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    Preferences &m_preferences;
    QLabel *m_title;
    QLabel *m_tagline;
};

} // namespace tomekeeper
