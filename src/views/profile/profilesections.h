#pragma once

#include <QString>

#include <optional>

class QColor;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace tomekeeper {

class Preferences;
class SubtleButton;
struct ViewEnvironment;

// The pieces the profile screens' sections are made of.
// Fills `screen` with a frameless scrolling form and returns the column its sections go in.
QVBoxLayout *profileForm(QWidget *screen);
QGroupBox *profileSection(const QString &title, QWidget *parent);
// A column with 8 points between its items.
QVBoxLayout *profileColumn(QWidget *box);
// Caption text in the secondary colour, wrapping.
QLabel *profileHelpText(const QString &text, QWidget *parent);
// A status line in callout font, green for a success and red for a failure; hidden while it has no text.
QLabel *profileStatusLine(const char *name, bool failure, QWidget *parent);
void showProfileLine(QLabel *line, const std::optional<QString> &text);
// A row of `layout`: the title's label and a text field it names, for screen readers too.
QLineEdit *profileField(const QString &title, const char *name, QFormLayout *layout, QWidget *box);
// The "Default lending period" row of `layout`; picking a period stores it.
QComboBox *profileLendingPicker(Preferences &preferences, QFormLayout *layout, QWidget *box);
SubtleButton *profileButton(const QString &text, const char *name, const QColor &tint, bool prominent, QWidget *parent);

// The two sheets both profile screens open: Recently Deleted, and the walkthrough whatever the launch
// setting says.
void openRecentlyDeletedSheet(const ViewEnvironment &environment, QWidget *parent);
void openWalkthroughSheet(Preferences &preferences, QWidget *parent);

} // namespace tomekeeper
