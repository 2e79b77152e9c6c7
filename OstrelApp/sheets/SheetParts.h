#pragma once

#include "OstrelApp/design/PlainButton.h"
#include "OstrelApp/design/Theme.h"

#include <QAbstractButton>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <exception>
#include <optional>

class QDialog;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace ostrel::app {

class ErrorText;
class Preferences;
class ProminentButton;

// What a sheet shows in place of an empty list: a symbol over one or more centred lines or, after
// a read that failed, only the error line with the reason (an empty list is then no news, and
// saying "nothing here" would pass the failure off as one). Fills its area and keeps its content
// in the middle.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    EmptyState(const QString& symbol, qreal symbolSize, Theme::Role symbolRole, int spacing, QWidget* parent = nullptr);

    // A centred, wrapping line; `maxWidth` 0 leaves the width to the area.
    QLabel* addLine(const QString& text, const QFont& font, Theme::Role role, int maxWidth = 0);
    // A message hides the symbol and the lines; none brings them back.
    // A widget (a button) centred under the lines.
    void addWidget(QWidget* widget);
    void setError(std::optional<QString> message);
    ErrorText* errorText() const { return m_error; }

private:
    QWidget* m_content;
    QVBoxLayout* m_lines;
    ErrorText* m_error;
};

// Centres a widget whose lines wrap: stretches on both sides, not an alignment flag, since a box
// layout works out an aligned item's height for the full width but gives it only its hinted width.
QHBoxLayout* centredBand(QWidget* widget);

// The page a sheet shows while it loads: a regular spinner (named "spinner") in the middle.
QWidget* makeLoadingPage(QWidget* parent);

// The sheets' "Done" button: it closes the sheet; `isDefault` makes it the Return action.
QPushButton* makeDoneButton(QDialog* sheet, bool isDefault, QWidget* parent);

// "Open Settings…" of a sheet that needs an App Store Connect key: a click stores that tab as the
// one the settings window shows, so connect clicked() to what opens the window. Filled where it is
// the page's only way on; bordered beside another action, so the sheet's default stays the one
// filled button there.
enum class SettingsButtonEmphasis { Filled, Bordered };
QPushButton* makeOpenASCSettingsButton(Preferences* preferences, QWidget* parent,
                                       SettingsButtonEmphasis emphasis = SettingsButtonEmphasis::Filled);

// Whether a failure is App Store Connect refusing the key (HTTP 401), also as the cause of a push
// that stopped part-way: like a missing key, it is mended in the settings window.
bool isRejectedASCKey(const std::exception_ptr& failure);

// The text of a failed read under a sheet's empty state.
QString loadErrorText(const char* description);

} // namespace ostrel::app
