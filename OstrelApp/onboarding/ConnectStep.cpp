/*
 * Lays out the onboarding's final page: a bolt symbol, a title and centred explanation, two
 * fixed-width info cards for the two accounts, then a quiet and a prominent button of equal width
 * and a hint line. The buttons only forward their clicks to openSettingsRequested and
 * finishRequested; the page holds no other state. Each show moves the focus to the prominent
 * button.
 */
#include "OstrelApp/onboarding/ConnectStep.h"

#include "OstrelApp/design/CardFrame.h"
#include "OstrelApp/design/SymbolLabel.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/onboarding/OnboardingParts.h"
#include "OstrelApp/settings/ProminentButton.h"
#include "OstrelApp/sheets/SheetParts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <utility>

namespace ostrel::app {

namespace {

// Both buttons take this width so the pair sits evenly between the two stretches.
constexpr int kButtonWidth = 160;

} // namespace

ConnectStep::ConnectStep(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("connectStep"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);

    auto* bolt = new SymbolLabel(QStringLiteral("bolt.circle.fill"), 34, Theme::Role::Accent, this);
    column->addWidget(bolt, 0, Qt::AlignHCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(9);
    auto* title = makeLabel(QStringLiteral("Unlock the full picture"),
                            uiFont(26, FontWeight::Bold, FontDesign::Rounded), Theme::Role::Primary, this);
    title->setObjectName(QStringLiteral("connectTitle"));
    texts->addWidget(title, 0, Qt::AlignHCenter);
    auto* text
        = new WrappingLabel(QStringLiteral("Rank, keywords, and reviews are already tracking. Connect two accounts "
                                           "to turn them into spend, revenue, and a verdict for every keyword."),
                            uiFont(13), Theme::Role::Secondary, this);
    text->setObjectName(QStringLiteral("connectText"));
    texts->addLayout(centredText(text, InfoRow::kMaxWidth));
    column->addLayout(texts);

    // Cards keep room for their shadow around them; the gaps count from the cards' edges.
    const QMargins shadow = CardFrame::shadowMargins();
    auto* rows = new QVBoxLayout;
    // Negative top and bottom margins push the cards' shadow room outside this layout, so the
    // column's 20-pt spacing counts from the card edges rather than from their shadows.
    rows->setContentsMargins(0, -shadow.top(), 0, -shadow.bottom());
    rows->setSpacing(0);
    bool first = true;
    for (auto* row :
         {new InfoRow(QStringLiteral("megaphone.fill"), 17, Theme::Role::Accent, QStringLiteral("Apple Ads"),
                      QStringLiteral("Spend, installs, and Apple's own keyword popularity."), true, this),
          new InfoRow(QStringLiteral("dollarsign.circle.fill"), 17, Theme::Role::Accent, QStringLiteral("RevenueCat"),
                      QStringLiteral("Attributed revenue, so verdicts know what paid off."), true, this)}) {
        // Pinning each card at its maximum width keeps the layout from shrinking it towards its
        // size hint.
        row->setFixedWidth(row->maximumWidth());
        // The shadows may overlap; the cards themselves stand 10 apart.
        if (!std::exchange(first, false))
            rows->addSpacing(10 - shadow.top() - shadow.bottom());
        rows->addWidget(row, 0, Qt::AlignHCenter);
    }
    column->addLayout(rows);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 4, 0, 0);
    buttons->setSpacing(12);
    // Stretches on both sides centre the two buttons as a group.
    buttons->addStretch(1);
    m_openConnections = new QuietButton(QStringLiteral("Open Connections"), kButtonWidth, this);
    m_openConnections->setObjectName(QStringLiteral("openConnections"));
    buttons->addWidget(m_openConnections, 0, Qt::AlignVCenter);
    m_enter = makeLargeButton(QStringLiteral("Enter Tessik"), kButtonWidth, this);
    m_enter->setObjectName(QStringLiteral("enterTessik"));
    buttons->addWidget(m_enter, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    column->addLayout(buttons);
    connect(m_openConnections, &QAbstractButton::clicked, this, &ConnectStep::openSettingsRequested);
    connect(m_enter, &QPushButton::clicked, this, &ConnectStep::finishRequested);

    auto* hint = makeLabel(QStringLiteral("You can connect anytime from the setup checklist."), uiFont(11),
                           Theme::Role::Tertiary, this);
    hint->setObjectName(QStringLiteral("connectHint"));
    column->addWidget(hint, 0, Qt::AlignHCenter);
}

void ConnectStep::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Every show, spontaneous or not, puts the focus on the prominent button, so the keyboard
    // starts there.
    m_enter->setFocus(Qt::OtherFocusReason);
}

} // namespace ostrel::app
