#pragma once

#include <QString>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

namespace ostrel::app {

class BarButton;
class StorefrontPicker;

// The markets the bar shows: every market with keywords plus the selected one even without any,
// most keywords first, equal counts by code.
std::vector<std::string> marketChipOrder(const std::map<std::string, int>& counts, const std::string& selectedMarket);

// "Track your 12 keywords in another country".
QString addMarketTooltip(int selectedCount);

// The row of market chips (flag, code, keyword count) with the add-market button after them. A
// chip asks to select its market; the button opens the storefront picker below it, and a pick there
// closes the picker and asks to add that market. One line: chips that do not fit are cut off.
class MarketBar : public QWidget {
    Q_OBJECT
public:
    explicit MarketBar(QWidget* parent = nullptr);

    // Keyword counts per market code over every keyword of the app, and the selected market.
    void setMarkets(std::map<std::string, int> counts, std::string selectedMarket);

    const std::vector<std::string>& markets() const { return m_order; }
    QWidget* chip(const std::string& code) const;
    BarButton* addButton() const { return m_add; }
    StorefrontPicker* picker() const { return m_picker; }
    bool isPickerOpen() const;
    void openPicker();
    void closePicker();

    QSize minimumSizeHint() const override;

signals:
    void marketChosen(const QString& code);
    void addMarketChosen(const QString& code);

private:
    class Chip;
    void rebuild();

    std::map<std::string, int> m_counts;
    std::string m_selected = "us";
    std::vector<std::string> m_order;
    std::vector<Chip*> m_chips;
    BarButton* m_add;
    StorefrontPicker* m_picker;
};

} // namespace ostrel::app
