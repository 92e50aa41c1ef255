/*
 * Checks that the secondary tone comes out as the same colour on a label, a field and a button,
 * namely the one Theme works out from the parent's palette. Toning again must not shift it, and
 * the primary tone must bring the inherited colour back. A second test checks that labels made by
 * TextLabel take the tone they are given.
 */
#include "views/common/textlabel.h"
#include "views/common/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace tomekeeper;

// Secondary text: one colour for labels, fields and buttons, worked out from what the widget inherits.
class TestTextLabel : public QObject {
    Q_OBJECT

private slots:
    void secondaryToneOnAnyWidget()
    {
        QWidget parent;
        const QColor secondary = Theme::secondaryText(parent.palette());
        auto *label = new QLabel(QStringLiteral("Books I own"), &parent);
        auto *field = new QLineEdit(&parent);
        auto *button = new QPushButton(QStringLiteral("Close"), &parent);
        TextLabel::setTone(label, TextLabel::Tone::Secondary);
        TextLabel::setTone(field, TextLabel::Tone::Secondary);
        TextLabel::setTone(button, TextLabel::Tone::Secondary);
        // Each kind of widget paints its text from another palette role: WindowText for a label,
        // Text for a field, ButtonText for a button. Setting a single role for all three would
        // leave two of them untoned.
        QCOMPARE(label->palette().color(QPalette::WindowText), secondary);
        QCOMPARE(field->palette().color(QPalette::Text), secondary);
        QCOMPARE(button->palette().color(QPalette::ButtonText), secondary);

        // Toning again, as a restyle does, keeps the colour; the primary tone gives the inherited one back.
        TextLabel::setTone(label, TextLabel::Tone::Secondary);
        // If the tone were taken from the label's own palette, the second pass would start from
        // the dimmed colour and could dim it further.
        QCOMPARE(label->palette().color(QPalette::WindowText), secondary);
        TextLabel::setTone(label, TextLabel::Tone::Primary);
        QCOMPARE(label->palette().color(QPalette::WindowText), parent.palette().color(QPalette::WindowText));
    }

    void madeLabelsAreSecondaryOnlyWhenAsked()
    {
        QWidget parent;
        QLabel *plain =
            TextLabel::make(QStringLiteral("Dune"), Theme::TextStyle::Body, TextLabel::Tone::Primary, &parent);
        QLabel *dim = TextLabel::make(QStringLiteral("Frank Herbert"), Theme::TextStyle::Caption,
                                      TextLabel::Tone::Secondary, &parent);
        // The parent's palette is the reference for both labels, so neither text style may bring
        // in a colour of its own.
        QCOMPARE(plain->palette().color(QPalette::WindowText), parent.palette().color(QPalette::WindowText));
        QCOMPARE(dim->palette().color(QPalette::WindowText), Theme::secondaryText(parent.palette()));
        // Titles and authors can hold characters that look like markup, and plain text shows them
        // as they are.
        QCOMPARE(dim->textFormat(), Qt::PlainText);
    }
};

QTEST_MAIN(TestTextLabel)
#include "tst_textlabel.moc"
