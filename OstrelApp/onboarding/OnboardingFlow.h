#pragma once

#include "OstrelApp/design/AmbientBackground.h"
#include "OstrelApp/shell/AppContext.h"
#include "OstrelKit/store/TrackedApp.h"

#include <QWidget>

#include <array>
#include <optional>

namespace ostrel::app {

class TextButton;

// The first run, over the whole main window: welcome → add the own app → watch its keywords being
// discovered → connect the services, one page at a time, with a rail of dots at the bottom and
// "Skip setup" in the top trailing corner (not while discovery runs). Finishing or skipping sets
// "onboardingComplete", after which the main window drops the cover for good; skipping undoes
// nothing already done. There is no way back to an earlier page.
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

signals:
    // "Open Connections" on the last page.
    void openSettingsRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void advance(Step step);
    void appAdded(const TrackedApp& app);
    void buildStep();
    void placeSkip();

    AppContext m_context;
    Step m_step = Step::Welcome;
    std::optional<TrackedApp> m_myApp;
    QWidget* m_content;
    QWidget* m_view = nullptr;
    Rail* m_rail;
    TextButton* m_skip;
};

} // namespace ostrel::app
