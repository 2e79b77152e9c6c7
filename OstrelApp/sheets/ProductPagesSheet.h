#pragma once

#include "OstrelApp/shell/AppContext.h"
#include "OstrelKit/analysis/AdvisorRow.h"
#include "OstrelKit/store/CPPPage.h"
#include "OstrelKit/store/TrackedApp.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace ostrel::app {

class ErrorText;
class Menu;
class ProductPageRowList;
class ProductPageRowModel;

// Advice on custom product pages for one tracked app: keywords that deserve a page of their own,
// keywords whose page organic searchers hardly ever see, and the page each keyword is recorded
// against. "Sync pages" replaces the stored pages with what App Store Connect lists; a keyword's
// page is recorded in the database only (App Store Connect is not written).
//
// Open it with `(new ProductPagesSheet(context, app, parent))->open()`; it closes with "Done"
// (Return) or Escape (connect finished() to deleteLater() to free it). A sync or an assignment
// already started finishes and writes even when the sheet closes meanwhile. An App Store Connect
// key saved while it is open makes it read again. A sync refused for the key offers "Open
// Settings…" beside "Sync pages" until the next sync or another key is saved.
class ProductPagesSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 560;
    static constexpr int kHeight = 600;
    // Popularity a keyword needs before it is worth a page of its own.
    static constexpr int kMinPopularity = 3;

    ProductPagesSheet(const AppContext& context, const TrackedApp& app, QWidget* parent = nullptr);

    // The sheet's state as shown.
    bool isLoaded() const { return m_loaded; }
    bool hasCredentials() const { return m_hasCredentials; }
    bool isSyncing() const { return m_syncing; }
    const std::optional<QString>& error() const { return m_error; }
    std::int64_t appStoreID() const { return m_appStoreID; }
    const std::vector<CPPPage>& pages() const { return m_pages; }
    const std::vector<AdvisorRow>& rows() const { return m_rows; }

    // "Sync pages": fetches the app's pages from App Store Connect, stores them in one write and
    // reloads. Does nothing while a sync runs or when no credentials can be read.
    void sync();
    // Records the page for the keyword (none: the default page) and reloads, whatever the write
    // gave.
    void assign(std::int64_t keywordID, std::optional<std::string> pageID);
    // The page menu of a keyword: "Default page", then every stored page by name.
    Menu* makePageMenu(std::int64_t keywordID, QWidget* parent);

signals:
    // "Open Settings…" in the connect prompt or after a refused key, which has stored the App Store
    // Connect tab as the one to show: open the settings window.
    void settingsRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Lists {
        std::vector<CPPPage> pages;
        std::vector<AdvisorRow> rows;
    };
    class Section;
    class SyncButton;

    static Lists readLists(const AppDatabase& db, std::int64_t appID, TimePoint now);
    void load();
    void applyLists(Lists lists);
    void render();
    void applyColors();
    TimePoint now() const;
    QWidget* buildConnectPrompt();
    QWidget* buildContent();

    AppContext m_context;
    std::int64_t m_appID;
    std::vector<CPPPage> m_pages;
    std::vector<AdvisorRow> m_rows;
    std::int64_t m_appStoreID = 0;
    bool m_hasCredentials = false;
    bool m_syncing = false;
    std::optional<QString> m_error;
    // m_error is App Store Connect refusing the key.
    bool m_keyRejected = false;
    bool m_loaded = false;
    std::uint64_t m_loadGeneration = 0;

    QStackedWidget* m_body;
    Section* m_opportunities;
    Section* m_wasted;
    Section* m_assignments;
    ProductPageRowModel* m_opportunityModel;
    ProductPageRowModel* m_wastedModel;
    ProductPageRowModel* m_assignmentModel;
    QLabel* m_promptTitle;
    QLabel* m_promptText;
    QVBoxLayout* m_footerColumn;
    QHBoxLayout* m_footerRow;
    QLabel* m_note;
    ErrorText* m_errorText;
    SyncButton* m_syncButton;
    QPushButton* m_openSettings;
};

} // namespace ostrel::app
