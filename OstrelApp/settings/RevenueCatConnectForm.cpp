#include "OstrelApp/settings/RevenueCatConnectForm.h"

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

RevenueCatConnectForm::RevenueCatConnectForm(const AppContext& context, QWidget* parent)
    : QWidget(parent), m_context(context)
{
    const FormScaffold scaffold = buildFormScaffold(this, true);

    m_connectionLabel = new StatusLabel(QStringLiteral("checkmark.circle.fill"), Theme::Role::Win);
    m_connectionLabel->setObjectName(QStringLiteral("rc.connection"));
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
        m_apiKey = text;
        render();
    });
    keyStep->addContent(m_keyField);
    auto* link = new LinkButton(QStringLiteral("Open RevenueCat"), QStringLiteral("arrow.up.forward.square"), keyStep);
    link->setObjectName(QStringLiteral("rc.openDashboard"));
    connect(link, &QAbstractButton::clicked, this, [this] {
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
                                          "saving, Refresh Now (⌘R)."),
                           uiFont(11), Theme::Role::Secondary, nullptr);
    footnote->setObjectName(QStringLiteral("rc.footnote"));
    scaffold.addPlain(footnote, 4);
    scaffold.steps->addStretch(1);

    m_spinner = new Spinner(Spinner::Size::Small, this);
    scaffold.footer->addWidget(m_spinner);
    m_savedLabel = new StatusLabel(QStringLiteral("checkmark.circle.fill"), Theme::Role::Win, this);
    m_savedLabel->setObjectName(QStringLiteral("rc.saved"));
    m_savedLabel->setText(QStringLiteral("Saved. Refresh Now (⌘R) to pull revenue."));
    scaffold.footer->addWidget(m_savedLabel, 1);
    m_errorLabel = StatusLabel::error(this);
    m_errorLabel->setObjectName(QStringLiteral("rc.error"));
    scaffold.footer->addWidget(m_errorLabel, 1);
    scaffold.footer->addStretch(0);
    m_disconnectButton = new QPushButton(QStringLiteral("Disconnect"), this);
    m_disconnectButton->setObjectName(QStringLiteral("rc.disconnect"));
    m_disconnectButton->setAutoDefault(false);
    const auto paintDisconnect = [this] {
        const QColor loss = Theme::instance().color(Theme::Role::Loss);
        m_disconnectButton->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(loss.name()));
    };
    paintDisconnect();
    connect(&Theme::instance(), &Theme::schemeChanged, m_disconnectButton, paintDisconnect);
    connect(m_disconnectButton, &QPushButton::clicked, this, &RevenueCatConnectForm::disconnectAccount);
    scaffold.footer->addWidget(m_disconnectButton);
    m_button = new ProminentButton(QStringLiteral("Save"), ProminentButton::Size::Regular, this);
    m_button->setObjectName(QStringLiteral("rc.button"));
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_keySaved && m_projects.size() >= 2)
            saveProject();
        else
            saveKey();
    });
    scaffold.footer->addWidget(m_button);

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
    if (!event->spontaneous())
        restoreIfNeeded();
}

void RevenueCatConnectForm::saveKey()
{
    m_error.reset();
    m_keySaved = false;
    m_projectSaved = false;
    m_projects.clear();
    const std::string key = trimWhitespaceAndNewlines(m_apiKey.toStdString());
    if (key.empty()) {
        m_error = QStringLiteral("API key is required.");
    } else if (!RevenueCatClient::isSecretAPIKey(key)) {
        m_error = QStringLiteral("That looks like a public SDK key. Create a v2 secret key (") + kSecretKeyPrefix
            + QStringLiteral("…) in Project Settings → API Keys.");
    } else {
        try {
            m_context.secrets->saveRevenueCatKey(key);
            // A project of the previous key means nothing for this one.
            m_context.secrets->deleteRevenueCatProjectID();
            m_keySaved = true;
            m_apiKey.clear();
            m_keyField->setText(QString());
            listProjects(key, true);
        } catch (const std::exception& e) {
            m_error = QStringLiteral("Save failed: ") + qs(e.what());
        }
    }
    render();
}

void RevenueCatConnectForm::restoreIfNeeded()
{
    std::optional<std::string> key;
    try {
        key = m_context.secrets->loadRevenueCatKey();
    } catch (const std::exception&) {
        return;
    }
    if (!key || key->empty())
        return;
    m_keySaved = true;
    try {
        if (const auto id = m_context.secrets->loadRevenueCatProjectID()) {
            m_pickedID = qs(*id);
            m_projectSaved = beginsWithProj(m_pickedID);
        }
    } catch (const std::exception&) {
    }
    listProjects(*key, !m_projectSaved);
    render();
}

void RevenueCatConnectForm::listProjects(const std::string& apiKey, bool autoStoreSingle)
{
    m_listing = true;
    render();
    const std::shared_ptr<HttpClient> http = m_context.http();
    const Url base = m_context.endpoints.revenueCat;
    const std::stop_token stop = m_stop.get_token();
    runInBackground(
        this,
        [apiKey, http, base, stop] {
            return outcomeOf([&] { return RevenueCatClient(apiKey, http, std::nullopt, base).listProjects(stop); });
        },
        [this, autoStoreSingle](const BackgroundOutcome<std::vector<RevenueCatProject>>& outcome) {
            finishListing(autoStoreSingle, outcome.value ? &*outcome.value : nullptr, outcome.error);
        });
}

void RevenueCatConnectForm::finishListing(bool autoStoreSingle, const std::vector<RevenueCatProject>* projects,
                                          const std::exception_ptr& error)
{
    [&] {
        if (!projects) {
            m_error = QStringLiteral("Could not list projects: ") + qs(errorDescription(error));
            return;
        }
        m_projects = *projects;
        const bool picked = std::any_of(m_projects.begin(), m_projects.end(),
                                        [this](const RevenueCatProject& p) { return qs(p.id) == m_pickedID; });
        if (m_projects.empty()) {
            m_error = QStringLiteral("This API key sees no RevenueCat projects.");
            m_projectSaved = false;
        } else if (m_projects.size() == 1) {
            if (!picked || autoStoreSingle)
                storeSingleProject();
        } else if (!picked) {
            // The engine raises its "pick a project" prompt on the announcement.
            m_pickedID = qs(m_projects.front().id);
            m_projectSaved = false;
            announce();
        } else if (!m_projectSaved) {
            announce();
        }
    }();
    m_listing = false;
    render();
    emit listingFinished();
}

void RevenueCatConnectForm::storeSingleProject()
{
    const std::string id = m_projects.front().id;
    try {
        m_context.secrets->saveRevenueCatProjectID(id);
    } catch (const std::exception& e) {
        m_error = QStringLiteral("Could not list projects: ") + qs(e.what());
        return;
    }
    m_pickedID = qs(id);
    m_projectSaved = true;
    announce();
}

void RevenueCatConnectForm::saveProject()
{
    m_error.reset();
    try {
        m_context.secrets->saveRevenueCatProjectID(m_pickedID.toStdString());
        m_projectSaved = true;
        announce();
    } catch (const std::exception& e) {
        m_error = QStringLiteral("Save failed: ") + qs(e.what());
    }
    render();
}

void RevenueCatConnectForm::disconnectAccount()
{
    try {
        m_context.secrets->deleteRevenueCatKey();
    } catch (const std::exception& e) {
        m_error = QStringLiteral("Disconnect failed: ") + qs(e.what());
        render();
        return;
    }
    m_keySaved = false;
    m_projectSaved = false;
    m_projects.clear();
    m_pickedID.clear();
    m_apiKey.clear();
    m_keyField->setText(QString());
    m_error.reset();
    announce();
    render();
}

void RevenueCatConnectForm::announce()
{
    emit m_context.events->tessikRevenueCatProjectChanged();
}

void RevenueCatConnectForm::render()
{
    m_connectionLine->setVisible(m_keySaved);
    m_connectionLabel->setText(m_projectSaved ? QStringLiteral("Connected — secret key saved in Keychain")
                                              : QStringLiteral("Key saved — pick a project"));
    m_keyField->lineEdit()->setPlaceholderText(
        kSecretKeyPrefix + (m_keySaved ? QStringLiteral("… (paste a new key to replace)") : QStringLiteral("…")));

    m_pickStep->setVisible(!m_projects.empty());
    {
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
        m_projectPicker->setCurrentIndex(m_projectPicker->findData(m_pickedID));
    }

    // One status at a time: progress, then the saved note, then the error.
    m_spinner->setVisible(m_listing);
    m_savedLabel->setVisible(!m_listing && m_projectSaved);
    m_errorLabel->setVisible(!m_listing && !m_projectSaved && m_error.has_value());
    if (m_error)
        m_errorLabel->setText(*m_error);

    m_disconnectButton->setVisible(m_keySaved);
    if (m_keySaved && m_projects.size() >= 2) {
        m_button->setText(QStringLiteral("Use this project"));
        m_button->setEnabled(!m_pickedID.isEmpty());
    } else {
        m_button->setText(QStringLiteral("Save"));
        m_button->setEnabled(!m_listing && !trimWhitespaceAndNewlines(m_apiKey.toStdString()).empty());
    }
}

} // namespace ostrel::app
