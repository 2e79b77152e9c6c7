#pragma once

#include "OstrelApp/settings/FormWork.h"
#include "OstrelApp/shell/AppContext.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace ostrel::app {

class ProminentButton;
class StatusLabel;
class WizardField;

// The "App Store Connect" tab: issuer id, key id and the text of the key's .p8 file. "Save" proves
// the key can sign by making a token locally (nothing goes over the network) and stores the three
// values as one record in the secret store. Every time the form comes on screen it fills in what
// is stored, the key masked, unless the user has typed meanwhile.
//
// The keyring is only read and written off the GUI thread (it may hold a call while it asks for
// its password); a save in flight reads "Saving…" on its button, and the form reads nothing while
// it waits.
class ASCConnectForm : public QWidget {
    Q_OBJECT
public:
    explicit ASCConnectForm(const AppContext& context, QWidget* parent = nullptr);

    // The form's state as shown.
    const std::optional<QString>& error() const { return m_error; }
    bool isSaved() const { return m_saved; }
    // Reading what is stored, or saving.
    bool isWorking() const { return m_work.busy(); }

signals:
    // A keyring read or write ended and the form shows its outcome.
    void workFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void load();
    void save();
    void render();

    AppContext m_context;
    FormWork m_work;

    // View state: the fields keep the text as typed; only the stored record is trimmed.
    QString m_issuerID;
    QString m_keyID;
    QString m_privateKeyPEM;
    std::optional<QString> m_error;
    bool m_saved = false;

    WizardField* m_issuerField;
    WizardField* m_keyIDField;
    WizardField* m_keyField;
    StatusLabel* m_savedLabel;
    StatusLabel* m_errorLabel;
    ProminentButton* m_button;
};

} // namespace ostrel::app
