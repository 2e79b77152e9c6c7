#pragma once

#include "OstrelApp/design/AmbientBackground.h"
#include "OstrelApp/shell/AppContext.h"
#include "OstrelKit/store/TrackedApp.h"

#include <QWidget>

#include <array>
#include <optional>

class QPushButton;

namespace ostrel::app {

class AnimatedValue;
class TextButton;

// The first run, over the whole main window: welcome → add the own app → watch its keywords being
// discovered → connect the services, one page at a time, with a rail of dots at the bottom and
// "Skip setup" in the top trailing corner (not while discovery runs). Finishing or skipping sets
// "onboardingComplete", after which the main window drops the cover for good; skipping undoes
// nothing already done. There is no way back to an earlier page. Return presses the page's default
// button ("Get started", "Continue", "Enter Tessik") wherever the focus is on the cover, unless a
// focused button takes it; Tab goes round the cover's controls, never to the window under it.
class OnboardingFlow : public AmbientBackground {
    Q_OBJECT
public:
    enum class Step { Welcome, AddApp, Discovering, Connect };
    static constexpr std::array<Step, 4> kSteps{Step::Welcome, Step::AddApp, Step::Discovering, Step::Connect};

    // The rail's dots: the current step's is wide and accent-coloured, every other a small neutral
    // dot, before it or after.
    class Rail : public QWidget {
    public:
        explicit Rail(QWidget* parent = nullptr);
        void setStep(Step step);
        // Each dot's size and whether it is the current step's.
        QSize dotSize(int index) const;
        bool isCurrent(int index) const;

    protected:
        void paintEvent(QPaintEvent* event) override;

    private:
        Step m_step = Step::Welcome;
        Step m_previous = Step::Welcome;
        AnimatedValue* m_progress; // from the previous step's look (0) to the current one's (1)
    };

    explicit OnboardingFlow(const AppContext& context, QWidget* parent = nullptr);

    Step step() const { return m_step; }
    // The own app added on the second page, with its database id.
    const std::optional<TrackedApp>& myApp() const { return m_myApp; }
    // The page on screen.
    QWidget* stepView() const { return m_view; }
    Rail* rail() const { return m_rail; }
    TextButton* skipButton() const { return m_skip; }

    // Marks onboarding complete.
    void finish();

    // What the page on screen needs, and never less than the largest of the pages without data
    // (the welcome and connect pages), so the window's least size holds through the first run.
    QSize minimumSizeHint() const override;

signals:
    // "Open Connections" on the last page.
    void openSettingsRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void advance(Step step);
    void appAdded(const TrackedApp& app);
    void buildStep();
    void placeSkip();
    // What Return presses on the page on screen: its default button while shown and enabled.
    QPushButton* defaultButton() const;
    // The least size of the flow with its page on screen, at `width`.
    QSize leastFor(int width) const;

    AppContext m_context;
    Step m_step = Step::Welcome;
    std::optional<TrackedApp> m_myApp;
    QWidget* m_content;
    QWidget* m_view = nullptr;
    QSize m_least{0, 0};
    Rail* m_rail;
    TextButton* m_skip;
};

} // namespace ostrel::app
