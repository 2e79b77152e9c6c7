#include "OstrelApp/onboarding/OnboardingFlow.h"

#include "OstrelApp/design/LayoutMarks.h"
#include "OstrelApp/design/Motion.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/onboarding/AddAppStep.h"
#include "OstrelApp/onboarding/ConnectStep.h"
#include "OstrelApp/onboarding/DiscoveringStep.h"
#include "OstrelApp/onboarding/OnboardingParts.h"
#include "OstrelApp/onboarding/WelcomeStep.h"
#include "OstrelApp/shell/Engine.h"
#include "OstrelApp/shell/Preferences.h"
#include "OstrelKit/engine/Preferences.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <initializer_list>

namespace ostrel::app {

namespace {

constexpr int kContentMaxWidth = 560;
constexpr int kSide = 40;
constexpr int kTop = 90;
// In a short window the room above the page gives way, down to this.
constexpr int kLeastTop = 28;
constexpr int kLeastRailGap = 20;
constexpr int kDot = 7;
constexpr int kCurrentDot = 22;
constexpr int kDotSpacing = 8;
constexpr qreal kDotFill = 0.14;
constexpr int kSkipInset = 20;
// The thin material over the backdrop, without blur: a veil of the window background.
constexpr qreal kVeil = 0.35;

} // namespace

OnboardingFlow::Rail::Rail(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("progressRail"));
    const int count = int(kSteps.size());
    setFixedSize(kCurrentDot + (count - 1) * (kDot + kDotSpacing), kDot);
    m_progress = new AnimatedValue(1, this);
    connect(m_progress, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
}

void OnboardingFlow::Rail::setStep(Step step)
{
    if (step == m_step)
        return;
    // The dot of the step left narrows as the new step's widens.
    m_previous = m_step;
    m_step = step;
    m_progress->jumpTo(0);
    m_progress->animateTo(1, Motion::spring(0.25));
    update();
}

bool OnboardingFlow::Rail::isCurrent(int index) const
{
    return index >= 0 && index < int(kSteps.size()) && kSteps[std::size_t(index)] == m_step;
}

QSize OnboardingFlow::Rail::dotSize(int index) const
{
    return QSize(isCurrent(index) ? kCurrentDot : kDot, kDot);
}

void OnboardingFlow::Rail::paintEvent(QPaintEvent*)
{
    const Theme& theme = Theme::instance();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const qreal t = m_progress->value();
    const QColor accent = theme.color(Theme::Role::Accent);
    const QColor idle = theme.primaryFill(kDotFill);
    qreal x = 0;
    for (int i = 0; i < int(kSteps.size()); ++i) {
        // How current the dot is: 1 for the step's, 0 for the others, in between while it moves.
        const auto weight = [&](Step step) { return kSteps[std::size_t(i)] == step ? 1.0 : 0.0; };
        const qreal current = weight(m_previous) + (weight(m_step) - weight(m_previous)) * t;
        const qreal width = kDot + (kCurrentDot - kDot) * current;
        const QColor fill = Motion::blend(idle, accent, current);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(x, 0, width, kDot), kDot / 2.0, kDot / 2.0);
        x += width + kDotSpacing;
    }
}

OnboardingFlow::OnboardingFlow(const AppContext& context, QWidget* parent)
    : AmbientBackground(parent), m_context(context)
{
    setObjectName(QStringLiteral("onboardingFlow"));
    // Takes the keyboard when a page has nothing to focus, so typing never reaches the window
    // under the cover.
    setFocusPolicy(Qt::ClickFocus);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kSide, kLeastTop, kSide, 34);
    column->setSpacing(0);
    column->addSpacerItem(new QSpacerItem(0, kTop - kLeastTop, QSizePolicy::Minimum, QSizePolicy::Preferred));
    auto* band = new QHBoxLayout;
    band->setContentsMargins(0, 0, 0, 0);
    band->addStretch(0);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("onboardingContent"));
    m_content->setMaximumWidth(kContentMaxWidth);
    auto* contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    band->addWidget(m_content, 1);
    band->addStretch(0);
    column->addLayout(band);
    // However short the window, the rail keeps clear of the page's buttons.
    column->addSpacing(kLeastRailGap);
    column->addStretch(1);
    m_rail = new Rail(this);
    column->addWidget(m_rail, 0, Qt::AlignHCenter);

    // The pages that show no data are measured once, in place: from its start the flow asks for the
    // room of the largest of them, so that the window keeps one least size through the first run
    // instead of growing under the user from page to page. (The matches and the found keywords
    // scroll when the room is short.)
    for (QWidget* probe : std::initializer_list<QWidget*>{new WelcomeStep(m_content), new ConnectStep(m_content)}) {
        contentLayout->addWidget(probe);
        // The layouts above the page keep what they measured until told.
        m_content->updateGeometry();
        band->invalidate();
        m_least = m_least.expandedTo(leastFor(kSide + kContentMaxWidth + kSide));
        delete probe;
    }
    m_content->updateGeometry();
    band->invalidate();

    m_skip = new TextButton(QStringLiteral("Skip setup"), uiFont(12), Theme::Role::Tertiary, this);
    m_skip->setObjectName(QStringLiteral("skipSetup"));
    // In the corner above the pages, placed by hand.
    markOverlay(m_skip);
    connect(m_skip, &QAbstractButton::clicked, this, &OnboardingFlow::finish);

    buildStep();
}

QSize OnboardingFlow::leastFor(int width) const
{
    // Wrapped texts need their lines' height at the width they get, not at their narrowest.
    const QLayout* column = layout();
    const int leastWidth = column->totalMinimumSize().width();
    return QSize(leastWidth, column->totalMinimumHeightForWidth(std::max(width, leastWidth)));
}

QSize OnboardingFlow::minimumSizeHint() const
{
    return leastFor(width()).expandedTo(m_least);
}

void OnboardingFlow::advance(Step step)
{
    m_step = step;
    buildStep();
}

void OnboardingFlow::buildStep()
{
    setFocus(Qt::OtherFocusReason);
    // The new page fades in as the old one fades out.
    const QPixmap before = Motion::snapshot(m_content);
    if (m_view) {
        // The old page may be the one whose signal brought us here: let it finish first.
        m_view->hide();
        m_content->layout()->removeWidget(m_view);
        m_view->deleteLater();
        m_view = nullptr;
    }
    switch (m_step) {
    case Step::Welcome: {
        auto* welcome = new WelcomeStep(m_content);
        connect(welcome, &WelcomeStep::next, this, [this] { advance(Step::AddApp); });
        m_view = welcome;
        break;
    }
    case Step::AddApp: {
        auto* add = new AddAppStep(m_context, m_content);
        connect(add, &AddAppStep::added, this, &OnboardingFlow::appAdded);
        m_view = add;
        break;
    }
    case Step::Discovering:
        // Reached only with the app set; without one the page stays empty.
        if (m_myApp) {
            auto* discovering = new DiscoveringStep(m_context, *m_myApp, m_content);
            connect(discovering, &DiscoveringStep::continueRequested, this, [this] { advance(Step::Connect); });
            m_view = discovering;
        }
        break;
    case Step::Connect: {
        auto* connectStep = new ConnectStep(m_content);
        connect(connectStep, &ConnectStep::openSettingsRequested, this, &OnboardingFlow::openSettingsRequested);
        connect(connectStep, &ConnectStep::finishRequested, this, &OnboardingFlow::finish);
        m_view = connectStep;
        break;
    }
    }
    if (m_view) {
        m_content->layout()->addWidget(m_view);
        // Shown now, not when the layout would show it (after the events already queued): the page
        // takes the focus in its show event, so keys typed right after the change reach it.
        m_view->show();
    }
    Motion::crossfade(m_content, before, Motion::spring(0.35), Motion::Incoming::FadesIn);
    m_rail->setStep(m_step);
    // Discovery cannot be skipped: the button is gone, not only disabled.
    m_skip->setVisible(m_step != Step::Discovering);
    placeSkip();
    m_skip->raise();
}

void OnboardingFlow::appAdded(const TrackedApp& app)
{
    // A second match clicked before the page moved on stays tracked, but the flow follows the first.
    if (m_step != Step::AddApp || m_myApp)
        return;
    m_myApp = app;
    m_context.engine->discoverKeywords(app);
    // The engine posts its entry for the app before it returns; moving on after that post lets the
    // next page open on "Reading…" instead of showing "Continue" for a moment.
    QMetaObject::invokeMethod(
        this, [this] { advance(Step::Discovering); }, Qt::QueuedConnection);
}

void OnboardingFlow::finish()
{
    m_context.preferences->setBool(preference_key::onboardingComplete, true);
}

QPushButton* OnboardingFlow::defaultButton() const
{
    if (!m_view)
        return nullptr;
    for (QPushButton* button : m_view->findChildren<QPushButton*>()) {
        if (button->isDefault() && button->isVisibleTo(this) && button->isEnabled())
            return button;
    }
    return nullptr;
}

void OnboardingFlow::keyPressEvent(QKeyEvent* event)
{
    // As in a dialog: the keys a focused control leaves (the search field, the cover itself, a page
    // without controls) press the default button.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() | Qt::KeypadModifier) == Qt::KeypadModifier) {
        if (QPushButton* button = defaultButton()) {
            button->click();
            return;
        }
    }
    AmbientBackground::keyPressEvent(event);
}

bool OnboardingFlow::focusNextPrevChild(bool next)
{
    // Tab goes round the cover's own controls: the window's under the cover cannot be seen.
    QWidget* from = window()->focusWidget();
    if (!from || (from != this && !isAncestorOf(from)))
        return AmbientBackground::focusNextPrevChild(next);
    for (QWidget* to = from;;) {
        to = next ? to->nextInFocusChain() : to->previousInFocusChain();
        if (to == from)
            return false;
        if (isAncestorOf(to) && to->isVisible() && to->isEnabled() && (to->focusPolicy() & Qt::TabFocus)) {
            to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
}

void OnboardingFlow::paintEvent(QPaintEvent* event)
{
    AmbientBackground::paintEvent(event);
    QPainter p(this);
    p.fillRect(rect(), Theme::withOpacity(Theme::instance().color(Theme::Role::WindowBackground), kVeil));
}

void OnboardingFlow::resizeEvent(QResizeEvent* event)
{
    AmbientBackground::resizeEvent(event);
    placeSkip();
}

void OnboardingFlow::placeSkip()
{
    const QSize size = m_skip->sizeHint();
    m_skip->setGeometry(width() - kSkipInset - size.width(), kSkipInset, size.width(), size.height());
}

} // namespace ostrel::app
