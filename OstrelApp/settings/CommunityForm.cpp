/*
 * Builds the Community tab as one step card holding a switch bound to the communityEnabled
 * preference. A click writes the preference. sync reads the value back into the switch at
 * construction, on every show and on every change notice for that key, so the switch follows the
 * stored value rather than its own last state. Without a community endpoint the switch is
 * disabled, and sync shows it off whatever is stored.
 */
#include "OstrelApp/settings/CommunityForm.h"

#include "OstrelApp/design/Labels.h"
#include "OstrelApp/design/ToggleSwitch.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/settings/FormStyle.h"
#include "OstrelApp/settings/StepCard.h"
#include "OstrelApp/shell/Preferences.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

namespace ostrel::app {

namespace {

// The key as a QString, so it can be compared with the key text that change notices carry.
const QString kKey = QString::fromLatin1(preference_key::communityEnabled.data(),
                                         qsizetype(preference_key::communityEnabled.size()));

} // namespace

CommunityForm::CommunityForm(const AppContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    // No footer: the switch takes effect when clicked, and there is nothing to save.
    const FormScaffold scaffold = buildFormScaffold(this, false);
    auto* card = new StepCard(1, QStringLiteral("Community keywords"),
                              QStringLiteral("Tessik clients pool anonymous rank observations so everyone can see which "
                                             "keywords an app ranks for: the reverse-ASO lookup no Apple API "
                                             "provides."));
    card->setObjectName(QStringLiteral("community.step1"));

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = makeLabel(QStringLiteral("Share anonymous rank observations"), uiFont(13, FontWeight::Medium),
                            Theme::Role::Primary, card);
    title->setObjectName(QStringLiteral("community.switchTitle"));
    texts->addWidget(title);
    texts->addWidget(
        makeWrappedLabel(QStringLiteral("What leaves this computer: keyword text, storefront, and the public top-200 "
                                        "ranking Tessik just fetched. Never your spend, revenue, credentials, or "
                                        "any identifier."),
                         uiFont(11), Theme::Role::Secondary, card));
    row->addLayout(texts, 1);
    m_switch = new ToggleSwitch(ToggleSwitch::Size::Small, card);
    m_switch->setObjectName(QStringLiteral("community.switch"));
    // The switch carries the title as its accessible name, and the title's buddy is the switch, so
    // a mnemonic on the label moves focus to the switch.
    m_switch->setAccessibleName(title->text());
    title->setBuddy(m_switch);
    row->addWidget(m_switch, 0, Qt::AlignTop);
    card->addContent(row);
    // Which note the card shows is fixed here, since the endpoints come from the context copied at
    // construction.
    if (hasService()) {
        card->addContent(
            makeWrappedLabel(QStringLiteral("Turning this off also hides community suggestions in the Gap panel; the "
                                            "index only works if participants contribute."),
                             uiFont(10.5), Theme::Role::Tertiary, card));
    } else {
        // Nothing can be shared, whatever is stored: the switch says so and cannot be moved, and the
        // stored choice is kept for a build that has a service.
        m_switch->setEnabled(false);
        auto* none = makeWrappedLabel(QStringLiteral("This build has no community service: nothing is shared."),
                                      uiFont(11), Theme::Role::Secondary, card);
        none->setObjectName(QStringLiteral("community.noService"));
        card->addContent(none);
    }
    scaffold.addCard(card);
    scaffold.steps->addStretch(1);

    // Only a click writes the preference; sync moves the switch through setChecked, so re-reading
    // never writes the value back.
    connect(m_switch, &ToggleSwitch::clicked, this, [this](bool on) {
        m_context.preferences->setBool(preference_key::communityEnabled, on);
    });
    // Another writer (another window, a test) moves the switch too.
    connect(m_context.preferences, &Preferences::changed, this, [this](const QString& key) {
        // Notices for every other key are ignored.
        if (key == kKey)
            sync();
    });
    sync();
}

bool CommunityForm::hasService() const
{
    return m_context.endpoints.community.has_value();
}

bool CommunityForm::isSharing() const
{
    return m_switch->isChecked();
}

void CommunityForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The value is read again on every show, in addition to the change notices.
    sync();
}

void CommunityForm::sync()
{
    // An unset preference counts as on: with a service and nothing stored, the switch shows on;
    // without a service it shows off even when true is stored.
    m_switch->setChecked(hasService() && m_context.preferences->boolValue(preference_key::communityEnabled, true));
}

} // namespace ostrel::app
