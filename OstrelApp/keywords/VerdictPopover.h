#pragma once

#include "OstrelKit/analysis/AdvisorRow.h"

#include <QFrame>
#include <QString>

#include <utility>
#include <vector>

namespace ostrel::app {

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

    // Shows the popup under `anchor` (global coordinates, the row's visible part), centred on it;
    // above it when there is no room below.
    void popUp(const QRect& anchor);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
};

} // namespace ostrel::app
