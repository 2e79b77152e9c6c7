#pragma once

#include "OstrelApp/design/Theme.h"
#include "OstrelKit/analysis/Verdict.h"

#include <QMetaType>
#include <QString>
#include <QWidget>

#include <optional>
#include <set>
#include <vector>

class QLabel;

namespace ostrel::app {

class BarButton;

// The verdicts the keyword table is limited to; absent means every verdict.
using VerdictFilter = std::optional<std::set<Verdict>>;

// One group of actionable verdicts the strip offers as a filter.
struct VerdictChip {
    QString id;
    QString label;
    QString icon;
    Theme::Role color = Theme::Role::Neutral;
    std::set<Verdict> verdicts;
};

// The four groups in display order: Cannibalizing, Bid opportunities, Losing money (losing money,
// money pit, overpaying), Double down (both kinds). ok and collecting belong to none.
const std::vector<VerdictChip>& allVerdictChips();

struct CountedVerdictChip {
    VerdictChip chip;
    int count = 0;
};

// The groups that occur among `verdicts` (one per keyword, every market), in display order, each
// with the number of keywords in it.
std::vector<CountedVerdictChip> verdictChips(const std::vector<Verdict>& verdicts);

// A chip is active while the filter is exactly its group.
bool isChipActive(const VerdictFilter& filter, const VerdictChip& chip);
// Clicking a chip: the active one clears the filter, any other replaces it with its group.
VerdictFilter toggledVerdictFilter(const VerdictFilter& filter, const VerdictChip& chip);

// "ACT ON" and one chip per group of actionable verdicts among the app's keywords; clicking a chip
// limits the table to that group, clicking it again or "Clear filter" lifts the limit. Shown only
// for own apps with at least one chip; otherwise it hides itself.
class VerdictStrip : public QWidget {
    Q_OBJECT
public:
    explicit VerdictStrip(QWidget* parent = nullptr);

    // The verdict of every keyword of the app, every market.
    void setVerdicts(std::vector<Verdict> verdicts);
    void setMineApp(bool isMineApp);
    void setFilter(VerdictFilter filter);

    const std::vector<CountedVerdictChip>& chips() const { return m_chips; }
    // Whether the strip has something to show (own app, at least one chip).
    bool shouldShow() const;

signals:
    // The filter the user chose: a chip's group, or absent.
    void filterChosen(const ostrel::app::VerdictFilter& filter);

private:
    class ChipButton;
    void rebuild();
    void refreshActive();

    std::vector<Verdict> m_verdicts;
    bool m_isMine = false;
    VerdictFilter m_filter;
    std::vector<CountedVerdictChip> m_chips;

    QLabel* m_actOn;
    QWidget* m_chipRow;
    std::vector<ChipButton*> m_buttons;
    BarButton* m_clear;
};

} // namespace ostrel::app

Q_DECLARE_METATYPE(ostrel::app::VerdictFilter)
