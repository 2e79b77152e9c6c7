#pragma once

#include "OstrelApp/design/Theme.h"
#include "OstrelKit/base/Decimal.h"

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>

namespace ostrel::app {

class StatCard;

// The 30-day figures the KPI row shows (every market of the app) and what decides their form.
struct KpiInput {
    Decimal totalSpend;
    Decimal totalRevenue;
    std::int64_t totalInstalls = 0;
    bool isMineApp = false;
    bool rcConnected = false;

    bool operator==(const KpiInput&) const = default;
};

// The four tiles' values and colours.
struct KpiTexts {
    QString spend;
    QString revenue;
    Theme::Role revenueTint = Theme::Role::Primary;
    bool revenueConnect = false; // the revenue tile is a "Connect" button
    QString installs;
    QString roas;
    Theme::Role roasTint = Theme::Role::Primary;

    bool operator==(const KpiTexts&) const = default;
};

KpiTexts kpiTexts(const KpiInput& input);

// "—" without RevenueCat or without spend; otherwise revenue ÷ spend rounded to two places (halves
// away from zero), without trailing zeros, then "×": 1.5×, 2×, 0.67×.
QString roasString(const Decimal& revenue, const Decimal& spend, bool rcConnected);
// Primary with "—"; otherwise loss when revenue is below spend, else win.
Theme::Role roasTint(const Decimal& revenue, const Decimal& spend, bool rcConnected);

// The amount rounded to `places` fraction digits, halves away from zero.
Decimal roundedHalfAwayFromZero(const Decimal& amount, int places);

// Spend, revenue, installs and ROAS of the last 30 days as four stat cards. For an own app without
// RevenueCat the revenue card is a "Connect" button that asks for the RevenueCat settings.
class KpiRow : public QWidget {
    Q_OBJECT
public:
    explicit KpiRow(QWidget* parent = nullptr);

    void setInput(const KpiInput& input);
    const KpiInput& input() const { return m_input; }

    StatCard* spendCard() const { return m_spend; }
    StatCard* revenueCard() const { return m_revenue; }
    StatCard* installsCard() const { return m_installs; }
    StatCard* roasCard() const { return m_roas; }
    // The revenue tile; it takes clicks only while it offers "Connect".
    QAbstractButton* revenueButton() const;
    bool offersRevenueConnect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void connectRevenueRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class RevenueButton;
    void apply();

    KpiInput m_input;
    StatCard* m_spend;
    StatCard* m_revenue;
    StatCard* m_installs;
    StatCard* m_roas;
    RevenueButton* m_revenueButton;
    std::array<QWidget*, 4> m_tiles{};
};

} // namespace ostrel::app
