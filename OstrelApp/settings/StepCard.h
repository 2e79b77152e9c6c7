#pragma once

#include "OstrelApp/design/CardFrame.h"

#include <QString>

#include <optional>

class QLabel;
class QLayout;
class QVBoxLayout;

namespace ostrel::app {

// One numbered step of a connection form: a number disc, a title, an optional line of explanation
// and the step's own controls below, drawn as a card as wide as its container. It holds no state:
// the caller builds the controls and keeps their values.
class StepCard : public CardFrame {
    Q_OBJECT
public:
    StepCard(int number, const QString& title, const std::optional<QString>& subtitle = std::nullopt,
             QWidget* parent = nullptr);

    int number() const { return m_number; }
    QString title() const;
    // Absent when the card has no second line.
    std::optional<QString> subtitle() const;

    // Appends one of the step's controls under the title block; each is 10 apart from the previous.
    void addContent(QWidget* widget);
    void addContent(QLayout* layout);

private:
    class Disc;
    int m_number;
    QVBoxLayout* m_column;
    QLabel* m_title;
    QLabel* m_subtitle = nullptr;
};

} // namespace ostrel::app
