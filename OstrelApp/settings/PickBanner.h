#pragma once

#include "OstrelApp/shell/AppContext.h"

#include <QString>
#include <QWidget>

class QLabel;

namespace ostrel::app {

class ProminentButton;

// A warning strip saying a connected service needs a choice before its data can load. Its button
// stores the settings tab where the choice is made under "tessikSettingsTab" and asks for the
// settings window (openSettingsRequested). It reads no data and never hides itself: the main
// window shows it while the engine's matching flag is set.
//
// The widget carries its own outer margins (16 left and right, 8 above, 4 below), so strips stack
// directly in a column above the detail area.
class PickBanner : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString message;
        QString button;
        QString tab; // the settings tab key stored before opening
    };

    PickBanner(const AppContext& context, Texts texts, QWidget* parent = nullptr);

    const Texts& texts() const { return m_texts; }

signals:
    // The tab is stored; open the settings window (or bring it forward).
    void openSettingsRequested();

private:
    class Tile;
    AppContext m_context;
    Texts m_texts;
};

// Shown while the stored Search Ads key can act for several organisations and none is chosen.
class ASAOrgPickBanner : public PickBanner {
    Q_OBJECT
public:
    explicit ASAOrgPickBanner(const AppContext& context, QWidget* parent = nullptr);
};

// Shown while the stored RevenueCat key sees several projects and none is chosen.
class RevenueCatProjectPickBanner : public PickBanner {
    Q_OBJECT
public:
    explicit RevenueCatProjectPickBanner(const AppContext& context, QWidget* parent = nullptr);
};

} // namespace ostrel::app
