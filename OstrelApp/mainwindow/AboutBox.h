#pragma once

#include "OstrelKit/net/ServiceEndpoints.h"

#include <QDialog>
#include <QString>
#include <QStringList>

namespace ostrel::app {

// "About Tessik" of the Help menu: the program's version, what leaves this computer and to whom,
// and the licence of the symbol font the program carries. A sheet over the main window, closed
// with Done or Escape (connect finished() to deleteLater() to free it). On a screen too short for
// it, it opens as high as the screen leaves it and all above Done scrolls.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    // The endpoints say whether this build has a community service to share with.
    explicit AboutBox(const ServiceEndpoints& endpoints, QWidget* parent = nullptr);

    // The program's version, as the build names it.
    static QString version();
    // One line per kind of request the program makes, the community's only when a service is built in.
    static QStringList outgoing(bool communityBuiltIn);
    // The bundled symbol font's copyright and licence texts; empty when the build carries no font.
    static QString symbolLicence();
};

} // namespace ostrel::app
