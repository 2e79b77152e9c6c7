#pragma once

#include <QWidget>

namespace ostrel::app {

class InfoRow;
class ProminentButton;

// The first page of the first run: the brand, a one-line promise, what works at once and what a
// connection adds, and "Get started". Loads nothing and holds no state.
class WelcomeStep : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeStep(QWidget* parent = nullptr);

    ProminentButton* getStarted() const { return m_getStarted; }

signals:
    // "Get started".
    void next();

protected:
    void showEvent(QShowEvent* event) override;

private:
    ProminentButton* m_getStarted;
};

} // namespace ostrel::app
