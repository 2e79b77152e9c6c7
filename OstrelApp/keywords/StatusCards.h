#pragma once

#include "OstrelApp/design/Theme.h"

#include <QString>
#include <QWidget>

#include <cstddef>
#include <cstdint>

#include <optional>
#include <string>
#include <vector>

class QLabel;

namespace ostrel::app {

class BarButton;
class SymbolLabel;

// The help text of the RevenueCat connect button.
QString connectRevenueCatTooltip();

// One card that says why there is no chart: a source connected without data, a failed collection,
// or RevenueCat missing.
struct StatusCardContent {
    QString id; // "asa" or "revenue"
    QString symbol;
    Theme::Role tint = Theme::Role::Neutral;
    QString title;
    QString body;
    bool connectButton = false; // "Connect RevenueCat in Settings"

    bool operator==(const StatusCardContent&) const = default;
};

// Up to two cards, Apple Ads first: Apple Ads while connected or failing (the failure wins), then
// revenue while failing or, without a failure, while RevenueCat is not connected.
std::vector<StatusCardContent> statusCards(bool asaConnected, bool rcConnected,
                                           const std::optional<std::string>& asaError,
                                           const std::optional<std::string>& revenueError);

// The status cards shown in the chart's place while there is nothing to plot.
class StatusCards : public QWidget {
    Q_OBJECT
public:
    explicit StatusCards(QWidget* parent = nullptr);

    void setCards(const std::vector<StatusCardContent>& cards);
    const std::vector<StatusCardContent>& cards() const { return m_cards; }
    // The card widget with this id while it is shown.
    QWidget* card(const QString& id) const;

    // A short window shows only the first `count` cards (the later ones give way first).
    void setShownCount(std::size_t count);
    std::size_t shownCount() const;
    // The height of the first `count` cards at `width`.
    int cardsHeight(std::size_t count, int width) const;

signals:
    void connectRevenueRequested();

private:
    class Card;

    std::vector<StatusCardContent> m_cards;
    std::vector<Card*> m_widgets; // one per possible card, in order
    std::size_t m_limit = SIZE_MAX;
};

} // namespace ostrel::app
