/*
 * Builds a fixed, centred column with the brand mark, a title, a wrapped promise, two information
 * rows and a "Get started" button. The button only emits `next`, and whoever hosts the page
 * decides what follows. Every time the page is shown, the button takes keyboard focus, so Return
 * or Space starts the flow straight away.
 */
#include "OstrelApp/onboarding/WelcomeStep.h"

#include "OstrelApp/design/BrandMark.h"
#include "OstrelApp/design/Labels.h"
#include "OstrelApp/design/ProminentButton.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/onboarding/OnboardingParts.h"

#include <QVBoxLayout>

namespace ostrel::app {

WelcomeStep::WelcomeStep(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("welcomeStep"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);

    column->addWidget(new BrandMark(30, this), 0, Qt::AlignHCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(10);
    auto* title = makeLabel(QStringLiteral("See which keywords earn."),
                            uiFont(30, FontWeight::Bold, FontDesign::Rounded), Theme::Role::Primary, this);
    title->setObjectName(QStringLiteral("welcomeTitle"));
    title->setAlignment(Qt::AlignCenter);
    texts->addWidget(title, 0, Qt::AlignHCenter);
    auto* promise = new WrappingLabel(
        QStringLiteral("Tessik joins App Store rank, ad spend, and revenue on this computer, and tells you what to do "
                       "with every keyword."),
        uiFont(14), Theme::Role::Secondary, this);
    promise->setObjectName(QStringLiteral("welcomeText"));
    // The promise wraps within a centred block 420 px wide instead of spanning the whole page.
    texts->addLayout(centredText(promise, 420));
    column->addLayout(texts);

    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(0, 4, 0, 0);
    rows->setSpacing(10);
    rows->addWidget(new InfoRow(QStringLiteral("checkmark.circle.fill"), 18, Theme::Role::Win,
                                QStringLiteral("Tracking now, no account"),
                                QStringLiteral("Organic rank, keyword discovery, and worldwide reviews."), false, this),
                    0, Qt::AlignHCenter);
    rows->addWidget(new InfoRow(QStringLiteral("bolt.circle.fill"), 18, Theme::Role::Accent,
                                QStringLiteral("Once you connect"),
                                QStringLiteral("Ad spend, revenue, and a verdict for every keyword."), false, this),
                    0, Qt::AlignHCenter);
    // Each row is pinned to the same width, so the two icons and texts line up on one left edge.
    // Only widgets were added, so `widget()` is never null here.
    for (int i = 0; i < rows->count(); ++i)
        rows->itemAt(i)->widget()->setFixedWidth(InfoRow::kMaxWidth);
    column->addLayout(rows);

    m_getStarted = makeLargeButton(QStringLiteral("Get started"), 200, this);
    m_getStarted->setObjectName(QStringLiteral("getStarted"));
    // These 6 px add to the column's 22 px spacing, giving the button 28 px of space above it.
    column->addSpacing(6);
    column->addWidget(m_getStarted, 0, Qt::AlignHCenter);
    connect(m_getStarted, &QPushButton::clicked, this, &WelcomeStep::next);
}

void WelcomeStep::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Keyboard input belongs to the page on top, not to the window under it.
    m_getStarted->setFocus(Qt::OtherFocusReason);
}

} // namespace ostrel::app
