/*
 * Runs the connection form for a RevenueCat secret key: a key step, a project picker shown once a
 * listing returns projects, and a footer with the status, Disconnect and one main button. The
 * state lives in a few flags, the project list, the picked id and an optional error. Each action
 * changes that state and then calls render, which derives every visible widget from it. Keyring
 * reads and writes and the project listing go through m_work, so answers for an older generation
 * are dropped and the buttons wait while anything is pending. A saved key leads to a listing, a
 * listing may store a lone project by itself, and announce tells the app the stored project
 * changed.
 */
#include "OstrelApp/settings/RevenueCatConnectForm.h"

#include "OstrelApp/design/DestructiveButton.h"
#include "OstrelApp/design/Picker.h"
#include "OstrelApp/design/ProminentButton.h"
#include "OstrelApp/design/Spinner.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/settings/FormStyle.h"
#include "OstrelApp/settings/LinkButton.h"
#include "OstrelApp/settings/StatusLabel.h"
#include "OstrelApp/settings/StepCard.h"
#include "OstrelApp/settings/WizardField.h"
#include "OstrelApp/shell/AppEvents.h"
#include "OstrelApp/shell/Background.h"
#include "OstrelKit/base/Error.h"
#include "OstrelKit/base/UnicodeText.h"
#include "OstrelKit/revenue/RevenueCatClient.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace ostrel::app {

namespace {

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

bool beginsWithProj(const QString& id)
{
    return id.startsWith(QStringLiteral("proj"));
}

} // namespace

const QString RevenueCatConnectForm::kSecretKeyPrefix = QStringLiteral("sk_");
const QString RevenueCatConnectForm::kPublicSDKKeyPrefix = QStringLiteral("appl_");

QUrl RevenueCatConnectForm::dashboardURL()
{
    return QUrl(QStringLiteral("https://app.revenuecat.com"));
}

// m_work's change callback is render, so a dropped answer still updates the spinner and buttons.
RevenueCatConnectForm::RevenueCatConnectForm(const AppContext& context, QWidget* parent)
    : QWidget(parent), m_context(context), m_work(this, [this] { render(); })
{
    const FormScaffold scaffold = buildFormScaffold(this, true);

    m_connectionLabel = new StatusLabel(QStringLiteral("checkmark.circle.fill"), Theme::Role::Win);
    m_connectionLabel->setObjectName(QStringLiteral("rc.connection"));
    // addPlain returns the wrapper, and render shows and hides that wrapper, not the label.
    m_connectionLine = scaffold.addPlain(m_connectionLabel, 4);

    auto* keyStep = new StepCard(
        1, QStringLiteral("Paste your secret API key"),
        QStringLiteral("RevenueCat → Project Settings → API Keys → New v2 secret (") + kSecretKeyPrefix
            + QStringLiteral("…). Needs project_configuration:projects:read, project_configuration:apps:read, and "
                             "charts_metrics:charts:read. Public SDK keys (")
            + kPublicSDKKeyPrefix
            + QStringLiteral("…) do not work. Paid App Store downloads are not RevenueCat revenue."));
    keyStep->setObjectName(QStringLiteral("rc.step1"));
    m_keyField = new WizardField(QStringLiteral("Secret API key"), kSecretKeyPrefix + QStringLiteral("…"), true, keyStep);
    m_keyField->setObjectName(QStringLiteral("rc.apiKey"));
    connect(m_keyField, &WizardField::textEdited, this, [this](const QString& text) {
        // The typed key is kept here; the main button's enabled state and saveKey both read it.
        m_apiKey = text;
        render();
    });
    keyStep->addContent(m_keyField);
    auto* link = new LinkButton(QStringLiteral("Open RevenueCat"), QStringLiteral("arrow.up.forward.square"), keyStep);
    link->setObjectName(QStringLiteral("rc.openDashboard"));
    connect(link, &QAbstractButton::clicked, this, [this] {
        // With no handler in the context, the link does nothing.
        if (m_context.openURL)
            m_context.openURL(dashboardURL());
    });
    keyStep->addContent(link);
    scaffold.addCard(keyStep);

    m_pickStep = new StepCard(2, QStringLiteral("Pick a RevenueCat project"),
                              QStringLiteral("Choose the project Tessik should pull metrics from. App Store IDs are not "
                                             "project ids."));
    m_pickStep->setObjectName(QStringLiteral("rc.step2"));
    m_projectPicker = makePicker(m_pickStep);
    m_projectPicker->setObjectName(QStringLiteral("rc.projectPicker"));
    m_projectPicker->setAccessibleName(QStringLiteral("Project"));
    connect(m_projectPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        // An index of -1, which the picker reports when it has no current item, leaves the picked
        // id as it was.
        if (index >= 0)
            m_pickedID = m_projectPicker->itemData(index).toString();
        render();
    });
    m_pickStep->addContent(m_projectPicker);
    scaffold.addCard(m_pickStep);

    auto* footnote
        = makeWrappedLabel(QStringLiteral("If this app isn't in a RevenueCat project, leave this empty — Revenue, "
                                          "ROAS, and revenue-aware verdicts (Losing money / Double down) stay "
                                          "blank. Rank, spend, and install-based verdicts still work. After "
                                          "saving, Refresh Now (Ctrl+R)."),
                           uiFont(11), Theme::Role::Secondary, nullptr);
    footnote->setObjectName(QStringLiteral("rc.footnote"));
    scaffold.addPlain(footnote, 4);
    scaffold.steps->addStretch(1);

    m_spinner = new Spinner(Spinner::Size::Small, this);
    m_spinner->setObjectName(QStringLiteral("rc.spinner"));
    scaffold.footer->addWidget(m_spinner);
    m_savedLabel = new StatusLabel(QStringLiteral("checkmark.circle.fill"), Theme::Role::Win, this);
    m_savedLabel->setObjectName(QStringLiteral("rc.saved"));
    m_savedLabel->setText(QStringLiteral("Saved. Refresh Now (Ctrl+R) to pull revenue."));
    scaffold.footer->addWidget(m_savedLabel, 1);
    m_errorLabel = StatusLabel::error(this);
    m_errorLabel->setObjectName(QStringLiteral("rc.error"));
    scaffold.footer->addWidget(m_errorLabel, 1);
    scaffold.footer->addStretch(0);
    // Disabled while a save waits, and then grey.
    m_disconnectButton = makeDestructiveButton(QStringLiteral("Disconnect"), this);
    m_disconnectButton->setObjectName(QStringLiteral("rc.disconnect"));
    connect(m_disconnectButton, &QPushButton::clicked, this, &RevenueCatConnectForm::disconnectAccount);
    scaffold.footer->addWidget(m_disconnectButton);
    m_button = new ProminentButton(QStringLiteral("Save"), ProminentButton::Size::Regular, this);
    m_button->setObjectName(QStringLiteral("rc.button"));
    connect(m_button, &QPushButton::clicked, this, [this] {
        // Same condition as render uses for the button's label: with a saved key and two or more
        // projects the button stores the picked project, otherwise it saves the typed key.
        if (m_keySaved && m_projects.size() >= 2)
            saveProject();
        else
            saveKey();
    });
    scaffold.footer->addWidget(m_button);

    // Both quitting and destruction request a stop on the token that each listing is handed.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { m_stop.request_stop(); });
    render();
}

RevenueCatConnectForm::~RevenueCatConnectForm()
{
    m_stop.request_stop();
}

void RevenueCatConnectForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only shows caused by the application re-read the keyring, such as opening the window or
    // switching to this tab; a show from the window system, such as un-minimizing, does not.
    if (!event->spontaneous())
        restore();
}

void RevenueCatConnectForm::saveKey()
{
    // The state of the previous key is dropped first, so render hides the picker and the saved
    // note while the new key is checked and written.
    m_error.reset();
    m_keySaved = false;
    m_projectSaved = false;
    m_projects.clear();
    // Whitespace and newlines around a pasted key are removed before the checks and the write.
    const std::string key = trimWhitespaceAndNewlines(m_apiKey.toStdString());
    if (key.empty()) {
        m_error = QStringLiteral("API key is required.");
    } else if (!RevenueCatClient::isSecretAPIKey(key)) {
        m_error = QStringLiteral("That looks like a public SDK key. Create a v2 secret key (") + kSecretKeyPrefix
            + QStringLiteral("…) in Project Settings → API Keys.");
    } else {
        writeKeyring(
            [secrets = m_context.secrets, key] {
                // A project of the previous key means nothing for this one. It goes first: a save
                // cut after either call (a failing delete, a quit) never leaves the new key beside
                // the old project, only the old key without one, which the next listing settles.
                secrets->deleteRevenueCatProjectID();
                secrets->saveRevenueCatKey(key);
            },
            [this, key](const std::exception_ptr& failure) {
                if (failure) {
                    m_error = QStringLiteral("Save failed: ") + qs(errorDescription(failure));
                    return;
                }
                // On success the typed key leaves both the field and memory. The listing is asked
                // to store a lone project at once, since the write deleted the stored project.
                m_keySaved = true;
                m_apiKey.clear();
                m_keyField->setText(QString());
                listProjects(key, true);
            });
    }
    render();
}

void RevenueCatConnectForm::restore()
{
    struct Stored {
        std::optional<std::string> key;
        std::optional<std::string> projectID;
    };
    // A write under way ends in what is stored; a read now could see the key it replaces.
    if (m_work.pending(FormWork::Kind::write))
        return;
    // A new generation drops answers still coming for the key shown before.
    m_work.renew();
    m_work.run(
        FormWork::Kind::read,
        [secrets = m_context.secrets] {
            // A failed read of the key counts as none stored; of the project id, as no id.
            Stored stored;
            try {
                stored.key = secrets->loadRevenueCatKey();
            } catch (const std::exception&) {
                // Without a key, the project id is not read.
                return stored;
            }
            try {
                stored.projectID = secrets->loadRevenueCatProjectID();
            } catch (const std::exception&) {
            }
            return stored;
        },
        [this](Stored stored) {
            // An empty stored key counts as none.
            if (stored.key && !stored.key->empty()) {
                m_keySaved = true;
                if (stored.projectID) {
                    m_pickedID = qs(*stored.projectID);
                    // A stored id counts as saved only when it starts with "proj"; any other id
                    // stays picked, but the form still asks for a choice.
                    m_projectSaved = beginsWithProj(m_pickedID);
                }
                // When no valid id is stored, a listing that finds a single project stores it.
                listProjects(*stored.key, !m_projectSaved);
            }
            render();
            emit workFinished();
        });
    render();
}

void RevenueCatConnectForm::listProjects(const std::string& apiKey, bool autoStoreSingle)
{
    const std::shared_ptr<HttpClient> http = m_context.http();
    const Url base = m_context.endpoints.revenueCat;
    // The key, client, base and token are captured by value, so the background call touches no
    // member of the form.
    const std::stop_token stop = m_stop.get_token();
    m_work.run(
        FormWork::Kind::listing,
        [apiKey, http, base, stop] {
            return outcomeOf([&] { return RevenueCatClient(apiKey, http, std::nullopt, base).listProjects(stop); });
        },
        [this, autoStoreSingle](const BackgroundOutcome<std::vector<RevenueCatProject>>& outcome) {
            // A null projects pointer marks a failed listing, and the outcome's error explains it.
            finishListing(autoStoreSingle, outcome.value ? &*outcome.value : nullptr, outcome.error);
        });
    render();
}

void RevenueCatConnectForm::finishListing(bool autoStoreSingle, const std::vector<RevenueCatProject>* projects,
                                          const std::exception_ptr& error)
{
    // On failure, the previous list and flags stay as they were.
    if (!projects) {
        m_error = QStringLiteral("Could not list projects: ") + qs(errorDescription(error));
        endListing();
        return;
    }
    m_projects = *projects;
    // Whether the current picked id is among the listed projects.
    const bool picked = std::any_of(m_projects.begin(), m_projects.end(),
                                    [this](const RevenueCatProject& p) { return qs(p.id) == m_pickedID; });
    if (m_projects.empty()) {
        m_error = QStringLiteral("This API key sees no RevenueCat projects.");
        m_projectSaved = false;
    } else if (m_projects.size() == 1) {
        // With one project, it is stored when the picked id is another one or none, or when the
        // caller asked for it. For example, a restore with "proj1" stored and a listing of only
        // proj1 ends here unchanged.
        if (!picked || autoStoreSingle) {
            // The listing ends once the project is stored.
            storeSingleProject();
            // Returning skips endListing here: storeSingleProject calls it when its write answers.
            // The listing's count dropped just before this call and the write's count rose inside
            // it, so the form stays busy between the two.
            return;
        }
    } else if (!picked) {
        // The engine raises its "pick a project" prompt on the announcement.
        m_pickedID = qs(m_projects.front().id);
        m_projectSaved = false;
        announce();
    } else if (!m_projectSaved) {
        // A listed id not saved yet, such as one not starting with "proj", is announced again.
        announce();
    }
    endListing();
}

void RevenueCatConnectForm::endListing()
{
    render();
    // Emitted after every listing answer, failures included; the single-project path emits it once
    // its write answers.
    emit listingFinished();
}

void RevenueCatConnectForm::storeSingleProject()
{
    // Reached only with exactly one project listed.
    const std::string id = m_projects.front().id;
    // This write does not renew the generation, so a save or restore started meanwhile drops its
    // answer.
    m_work.run(
        FormWork::Kind::write,
        [secrets = m_context.secrets, id] { return failureOf([&] { secrets->saveRevenueCatProjectID(id); }); },
        [this, id](const std::exception_ptr& failure) {
            if (failure) {
                m_error = QStringLiteral("Could not list projects: ") + qs(errorDescription(failure));
            } else {
                m_pickedID = qs(id);
                m_projectSaved = true;
                announce();
            }
            endListing();
        });
}

void RevenueCatConnectForm::saveProject()
{
    m_error.reset();
    // The id is taken when Save is pressed; a later pick does not change this write.
    writeKeyring([secrets = m_context.secrets, id = m_pickedID.toStdString()] { secrets->saveRevenueCatProjectID(id); },
                 [this](const std::exception_ptr& failure) {
                     if (failure) {
                         m_error = QStringLiteral("Save failed: ") + qs(errorDescription(failure));
                         return;
                     }
                     m_projectSaved = true;
                     announce();
                 });
    render();
}

void RevenueCatConnectForm::disconnectAccount()
{
    // Only the key is deleted from the keyring.
    writeKeyring([secrets = m_context.secrets] { secrets->deleteRevenueCatKey(); },
                 [this](const std::exception_ptr& failure) {
                     if (failure) {
                         m_error = QStringLiteral("Disconnect failed: ") + qs(errorDescription(failure));
                         return;
                     }
                     // The form clears everything it showed for the key, including a typed but
                     // unsaved key.
                     m_keySaved = false;
                     m_projectSaved = false;
                     m_projects.clear();
                     m_pickedID.clear();
                     m_apiKey.clear();
                     m_keyField->setText(QString());
                     m_error.reset();
                     announce();
                 });
}

void RevenueCatConnectForm::writeKeyring(std::function<void()> write,
                                         std::function<void(const std::exception_ptr&)> done)
{
    // Renewing before the write drops every answer still due for the old key, such as a listing of
    // it.
    m_work.renew();
    // The write finishes even when the form has gone by then.
    m_work.run(
        FormWork::Kind::write, [write = std::move(write)] { return failureOf(write); },
        [this, done = std::move(done)](const std::exception_ptr& failure) {
            // done runs before render, so its changes show at once; workFinished follows.
            done(failure);
            render();
            emit workFinished();
        });
    render();
}

void RevenueCatConnectForm::announce()
{
    // Sent through the shared events object, so other parts of the app can re-read the stored
    // project.
    emit m_context.events->tessikRevenueCatProjectChanged();
}

void RevenueCatConnectForm::render()
{
    // The connection line appears for any saved key; its text says whether a project is saved too.
    m_connectionLine->setVisible(m_keySaved);
    m_connectionLabel->setText(m_projectSaved ? QStringLiteral("Connected — secret key saved in your keyring")
                                              : QStringLiteral("Key saved — pick a project"));
    m_keyField->lineEdit()->setPlaceholderText(
        kSecretKeyPrefix + (m_keySaved ? QStringLiteral("… (paste a new key to replace)") : QStringLiteral("…")));

    // The picker step appears once a listing has returned at least one project.
    m_pickStep->setVisible(!m_projects.empty());
    {
        // Blocked so refilling and setting the index below do not reach the index handler, which
        // would overwrite the picked id and call render again.
        const QSignalBlocker blocker(m_projectPicker);
        QStringList entries;
        for (const RevenueCatProject& project : m_projects)
            entries << qs(project.name) + QStringLiteral(" (") + qs(project.id) + QStringLiteral(")");
        // Refilled only when the list changed: this also runs while the user is choosing.
        bool same = m_projectPicker->count() == entries.size();
        for (int i = 0; same && i < entries.size(); ++i)
            same = m_projectPicker->itemText(i) == entries[i]
                && m_projectPicker->itemData(i).toString() == qs(m_projects[std::size_t(i)].id);
        if (!same) {
            m_projectPicker->clear();
            for (std::size_t i = 0; i < m_projects.size(); ++i)
                m_projectPicker->addItem(entries[int(i)], qs(m_projects[i].id));
        }
        // findData gives -1 for an id not in the list, which leaves the picker with no selection.
        m_projectPicker->setCurrentIndex(m_projectPicker->findData(m_pickedID));
    }

    // One status at a time: progress, then the saved note, then the error. Nothing can be done
    // until everything started has answered.
    const bool busy = m_work.busy();
    m_spinner->setVisible(busy);
    m_savedLabel->setVisible(!busy && m_projectSaved);
    // While busy, only the spinner shows; after that, a saved project hides any error, and an
    // error shows only while no project is saved.
    m_errorLabel->setVisible(!busy && !m_projectSaved && m_error.has_value());
    if (m_error)
        m_errorLabel->setText(*m_error);

    m_disconnectButton->setVisible(m_keySaved);
    // Disconnect stays visible but disabled while busy, rather than vanishing mid-save.
    m_disconnectButton->setEnabled(!busy);
    if (m_keySaved && m_projects.size() >= 2) {
        m_button->setText(QStringLiteral("Use this project"));
        // Choosing needs a picked id; saving, below, needs a typed key that is not blank once
        // trimmed.
        m_button->setEnabled(!busy && !m_pickedID.isEmpty());
    } else {
        m_button->setText(QStringLiteral("Save"));
        m_button->setEnabled(!busy && !trimWhitespaceAndNewlines(m_apiKey.toStdString()).empty());
    }
}

} // namespace ostrel::app
