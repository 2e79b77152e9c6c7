#pragma once

#include "OstrelApp/design/Theme.h"
#include "OstrelKit/analysis/KeywordMove.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace ostrel::app {

class CapsuleLabel;
class SymbolLabel;

// One rank move on one line: the direction arrow, the keyword with its market, app and notes,
// the two ranks and the change badge. It shows what it is given and reads nothing.
//   version: the release that fell inside the move's interval, shown as a "v…" badge;
//   staleBaseline: "since …" when the baseline check is older than the window.
class MoveRowView : public QWidget {
    Q_OBJECT
public:
    MoveRowView(const KeywordMove& move, std::optional<QString> version, std::optional<QString> staleBaseline,
                QWidget* parent = nullptr);

    // "new" for a keyword that appeared, "off chart" for one that fell out, else the signed
    // places gained ("+7", "-7", "0").
    static QString deltaLabel(const KeywordMove& move);
    // "#12 → #5"; an absent rank reads "unranked".
    static QString rankText(const KeywordMove& move);
    // Up (win) for a gain of at least one place, down (loss) otherwise.
    static bool isUp(const KeywordMove& move) { return move.placesGained() >= 1; }

    const KeywordMove& move() const { return m_move; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KeywordMove m_move;
};

} // namespace ostrel::app
