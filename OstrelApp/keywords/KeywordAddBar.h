#pragma once

#include <QRectF>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace ostrel::app {

class KeywordScreenController;
class ProminentButton;
class SymbolLabel;

// The strip along the bottom of the keyword screen: a field for new keywords (comma-separated,
// Return adds them), the market they go to, and "Add". The field is the screen's newKeywords.
class KeywordAddBar : public QWidget {
    Q_OBJECT
public:
    explicit KeywordAddBar(KeywordScreenController& controller, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QLabel* marketLabel() const { return m_market; }
    ProminentButton* addButton() const { return m_add; }
    // Where the bar outlines the field (its symbol and text) as a framed field shows the focus,
    // while the field holds it; none otherwise.
    std::optional<QRectF> focusOutline() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();

    KeywordScreenController& m_controller;
    SymbolLabel* m_symbol;
    QLineEdit* m_field;
    QLabel* m_market;
    ProminentButton* m_add;
};

} // namespace ostrel::app
