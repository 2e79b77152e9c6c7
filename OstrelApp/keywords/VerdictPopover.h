#pragma once

#include "OstrelKit/analysis/AdvisorRow.h"

#include <QFrame>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

class QLabel;

namespace ostrel::app {

class SymbolLabel;

// The figures a keyword's verdict rests on, in a small read-only popup: the verdict's symbol and
// label in its colour, then eight lines of label and value. It closes when the user clicks
// elsewhere, and deletes itself then.
class VerdictPopover : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 250;

    explicit VerdictPopover(const AdvisorRow& row, QWidget* parent = nullptr);

    // The eight lines as shown: label, value.
    static std::vector<std::pair<QString, QString>> lines(const AdvisorRow& row);

    QString title() const { return m_title; }
    std::int64_t keywordID() const { return m_keywordID; }
    // Shows the figures of a newer value of the same row.
    void setRow(const AdvisorRow& row);

    // Shows the popup under `anchor` (global coordinates: the verdict pill that was clicked),
    // centred on it; above it when there is no room below.
    void popUp(const QRect& anchor);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::int64_t m_keywordID;
    QString m_title;
    QLabel* m_titleLabel;
    SymbolLabel* m_symbol;
    std::vector<QLabel*> m_values;
};

} // namespace ostrel::app
