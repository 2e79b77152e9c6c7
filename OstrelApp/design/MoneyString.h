#pragma once

#include "OstrelKit/base/Decimal.h"
#include "OstrelKit/base/MoneyText.h"

#include <QString>

namespace ostrel::app {

// An amount as every view shows it: "$" and the shared money formatter's text ("$1,234.50").
inline QString moneyString(const Decimal& amount)
{
    return QString::fromStdString(moneyText(amount));
}

} // namespace ostrel::app
