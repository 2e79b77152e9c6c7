#pragma once

#include "OstrelApp/settings/FormWork.h"
#include "OstrelApp/shell/AppContext.h"
#include "OstrelKit/revenue/RevenueCatModels.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

class QComboBox;
class QPushButton;

namespace ostrel::app {

class ProminentButton;
class Spinner;
class StatusLabel;
class StepCard;
class WizardField;

// The "RevenueCat" tab: the user pastes a secret API key; the form checks its form, stores it,
// lists the projects the key sees, stores a single project at once and otherwise lets the user
// pick one. It can disconnect, which removes key and project. A stored key is never shown, not
// even masked.
//
// Whenever the stored project may have changed it announces tessikRevenueCatProjectChanged.
//
// The keyring is only ever used off the GUI thread (it may hold a call while it asks for its
// password); meanwhile the form shows that it is working and its buttons wait for every answer.
class RevenueCatConnectForm : public QWidget {
    Q_OBJECT
public:
    // The RevenueCat web dashboard, where secret keys are made.
    static QUrl dashboardURL();
    // The vendor's key prefixes: secret v2 keys, and the public SDK keys that do not work here.
    static const QString kSecretKeyPrefix;
    static const QString kPublicSDKKeyPrefix;

    explicit RevenueCatConnectForm(const AppContext& context, QWidget* parent = nullptr);
    ~RevenueCatConnectForm() override;

    // The form's state as shown.
    const QString& apiKey() const { return m_apiKey; }
    const std::optional<QString>& error() const { return m_error; }
    bool isKeySaved() const { return m_keySaved; }
    bool isProjectSaved() const { return m_projectSaved; }
    // Asking what projects a key sees.
    bool isListing() const { return m_work.pending(FormWork::Kind::listing); }
    // Reading or writing the keyring.
    bool isWorking() const { return m_work.pending(FormWork::Kind::read) || m_work.pending(FormWork::Kind::write); }
    const std::vector<RevenueCatProject>& projects() const { return m_projects; }
    const QString& pickedID() const { return m_pickedID; }

signals:
    // A project listing ended (whatever its outcome, the store of a single project included) and
    // the form shows it.
    void listingFinished();
    // A keyring read or write ended and the form shows its outcome.
    void workFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void saveKey();
    void saveProject();
    // The "Disconnect" action (QObject::disconnect takes the shorter name).
    void disconnectAccount();
    void restore();
    void listProjects(const std::string& apiKey, bool autoStoreSingle);
    void finishListing(bool autoStoreSingle, const std::vector<RevenueCatProject>* projects,
                       const std::exception_ptr& error);
    void storeSingleProject();
    void endListing();
    // Runs a keyring write of a new generation off the GUI thread; `done` gets its failure.
    void writeKeyring(std::function<void()> write, std::function<void(const std::exception_ptr&)> done);
    void announce();
    void render();

    AppContext m_context;
    std::stop_source m_stop;
    FormWork m_work;

    // View state.
    QString m_apiKey;
    std::optional<QString> m_error;
    bool m_keySaved = false;
    bool m_projectSaved = false;
    std::vector<RevenueCatProject> m_projects;
    QString m_pickedID;

    // Widgets.
    QWidget* m_connectionLine;
    StatusLabel* m_connectionLabel;
    WizardField* m_keyField;
    StepCard* m_pickStep;
    QComboBox* m_projectPicker;
    Spinner* m_spinner;
    StatusLabel* m_savedLabel;
    StatusLabel* m_errorLabel;
    QPushButton* m_disconnectButton;
    ProminentButton* m_button;
};

} // namespace ostrel::app
