/*
 * Decides why the keyword list shows no rows and shows a message to match. keywordListGap
 * classifies the case from the state and the listed count. contentFor turns that case into a
 * symbol, title, body and optional action. setGap rebuilds the EmptyState only when the case or
 * its text changes. The single button sends one of three signals, chosen by the current case when
 * it is clicked.
 */
#include "OstrelApp/keywords/KeywordListPlaceholder.h"

#include "OstrelApp/design/PlainButton.h"
#include "OstrelApp/design/ProminentButton.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/keywords/KeywordScreenState.h"
#include "OstrelApp/sheets/SheetParts.h"
#include "OstrelKit/appstore/Storefronts.h"

#include <QVBoxLayout>

namespace ostrel::app {

namespace {

// The width that title and body lines wrap at.
constexpr int kLineWidth = 360;

} // namespace

KeywordListGap keywordListGap(const KeywordScreenState& state, std::size_t listed)
{
    // Nothing to say while the app's first rows are still on their way.
    if (listed > 0 || !state.appID || state.rowsData->appID != *state.appID)
        return KeywordListGap::none;
    // An empty market is reported before either filter, so an app with no keywords never says "no
    // match" even while search text is set.
    if (state.marketRows().empty())
        return KeywordListGap::noKeywords;
    // The search is checked before the verdict filter, so when both are active and nothing is
    // listed, the search is named.
    if (!state.search.isEmpty())
        return KeywordListGap::noMatch;
    if (state.verdictFilter)
        return KeywordListGap::noVerdictMatch;
    // The market has rows and no filter is set, yet none are listed: nothing is said.
    return KeywordListGap::none;
}

KeywordListPlaceholder::KeywordListPlaceholder(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("keywordListPlaceholder"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    hide();
}

// none returns a default Content (all strings empty, prominent false), and setGap compares that
// value to decide whether to rebuild.
KeywordListPlaceholder::Content KeywordListPlaceholder::contentFor(KeywordListGap gap, const KeywordScreenState& state)
{
    const QString market = QString::fromStdString(Storefronts::named(state.selectedMarket).name);
    Content c;
    c.symbol = QStringLiteral("magnifyingglass");
    switch (gap) {
    case KeywordListGap::none:
        return {};
    case KeywordListGap::noKeywords:
        c.symbol = QStringLiteral("plus.magnifyingglass");
        // When rows() holds something, the title names the market and the body gives only the
        // add-bar hint. The discovery button appears only for an app that is not the user's own
        // and has no rows at all.
        c.title = state.rows().empty() ? QStringLiteral("No keywords yet")
                                       : QStringLiteral("No keywords in %1 yet").arg(market);
        // Discovery fills an app that has none; a competitor has no first run that did it.
        if (state.isMineApp || !state.rows().empty()) {
            c.body = QStringLiteral("Add keywords in the bar below, separated by commas.");
        } else {
            c.body = QStringLiteral("Add keywords in the bar below, or find the ones this app ranks for.");
            // Discovery searches a market of its own choosing, which need not be the one shown.
            const Storefront searched = Storefronts::named(state.discoveryMarket());
            // The label carries the searched storefront's flag and its code in upper case, so a
            // code "us" shows as "US".
            c.action = QStringLiteral("Discover Keywords in %1 %2")
                           .arg(QString::fromStdString(searched.flag), QString::fromStdString(searched.code).toUpper());
            c.actionTip
                = QStringLiteral("Finds the keywords this app ranks for in ") + QString::fromStdString(searched.name);
            // Marks the filled button; setGap also uses this flag to disable it while a discovery
            // runs.
            c.prominent = true;
        }
        break;
    case KeywordListGap::noMatch:
        // The search text is quoted as typed, in curly quotes.
        c.title = QStringLiteral("No keywords match \u201C%1\u201D.").arg(state.search);
        c.action = QStringLiteral("Clear Filter");
        break;
    case KeywordListGap::noVerdictMatch:
        c.title = QStringLiteral("No keywords in %1 have the chosen verdict.").arg(market);
        c.action = QStringLiteral("Show All Keywords");
        break;
    }
    return c;
}

void KeywordListPlaceholder::setGap(KeywordListGap gap, const KeywordScreenState& state, bool discovering)
{
    // Content is computed on every call, so a changed market name or search text also rebuilds,
    // not only a changed gap.
    const Content content = contentFor(gap, state);
    if (gap != m_gap || content != m_content) {
        // Built again for each reason: it changes only when the list empties, fills or is filtered.
        delete m_state;
        // The button is a child of m_state and was deleted with it, so both pointers are cleared.
        // For none they stay null, and button() reports no button.
        m_state = nullptr;
        m_button = nullptr;
        m_gap = gap;
        m_content = content;
        if (gap != KeywordListGap::none) {
            m_state = new EmptyState(content.symbol, 22, Theme::Role::Tertiary, 8, this);
            m_state->addLine(content.title, uiFont(13, FontWeight::Semibold), Theme::Role::Primary, kLineWidth)
                ->setObjectName(QStringLiteral("placeholderTitle"));
            if (!content.body.isEmpty())
                m_state->addLine(content.body, uiFont(12), Theme::Role::Secondary, kLineWidth);
            if (!content.action.isEmpty()) {
                if (content.prominent)
                    m_button = new ProminentButton(content.action, ProminentButton::Size::Small, m_state);
                else
                    m_button = new PlainButton(content.action, uiFont(12, FontWeight::Medium), m_state);
                m_button->setObjectName(QStringLiteral("placeholderAction"));
                m_button->setToolTip(content.actionTip);
                m_state->addWidget(m_button);
                // Reads m_gap at click time; since the button is rebuilt whenever the gap changes,
                // this is always the case it was built for.
                connect(m_button, &QAbstractButton::clicked, this, [this] {
                    if (m_gap == KeywordListGap::noKeywords)
                        emit discoverRequested();
                    else if (m_gap == KeywordListGap::noMatch)
                        emit clearSearchRequested();
                    else if (m_gap == KeywordListGap::noVerdictMatch)
                        emit clearVerdictFilterRequested();
                });
            }
            // Only one EmptyState ever sits in the layout, because the previous one was deleted
            // above.
            layout()->addWidget(m_state);
        }
        // Shown for any gap, hidden for none.
        setVisible(gap != KeywordListGap::none);
    }
    // A discovery already running for the app: its progress shows in the sidebar.
    if (m_button && m_content.prominent)
        m_button->setEnabled(!discovering);
}

} // namespace ostrel::app
