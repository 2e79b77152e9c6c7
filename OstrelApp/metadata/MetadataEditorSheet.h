#pragma once

#include "OstrelApp/shell/AppContext.h"
#include "OstrelKit/analysis/KeywordFieldSuggestion.h"
#include "OstrelKit/analysis/MetadataAnalysis.h"
#include "OstrelKit/store/Keyword.h"
#include "OstrelKit/store/MetadataDraft.h"

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace ostrel::app {

class CoverageList;
class DraftSaver;
class FilledBox;
class MetadataField;
class PlainButton;
class SymbolLine;
class ThemedLabel;
class WrappingText;

// "Metadata Draft": the title, subtitle and keyword field of one own app in one market, drafted on
// this machine. Live counters against the App Store limits, warnings about repeated words and
// blanks after commas, which tracked keywords of the market the draft covers, and a suggested
// keyword field. Every change is stored at once (in order, off the GUI thread); the footer opens
// the experiments sheet and the push sheet with the texts on screen. App and market are fixed for
// the sheet's life.
//
// The keyword screen opens it with present(this, context, appID, storefront).
class MetadataEditorSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 480;
    static constexpr int kHeight = 560;
    static constexpr std::size_t kSuggestionLimit = MetadataLimits::keywordField;

    using SheetFactory = std::function<QDialog*(QWidget* parent)>;

    MetadataEditorSheet(const AppContext& context, std::int64_t appID, std::string storefront,
                        QWidget* parent = nullptr);
    ~MetadataEditorSheet() override;

    // Opens the editor window-modal over `parent`; it deletes itself when closed.
    static MetadataEditorSheet* present(QWidget* parent, const AppContext& context, std::int64_t appID,
                                        std::string storefront);

    std::int64_t appID() const { return m_appID; }
    const std::string& storefront() const { return m_storefront; }
    // The stored draft and the keywords are on screen; before that nothing is saved.
    bool isLoaded() const { return m_loaded; }
    // The texts on screen as this app's draft for this market.
    MetadataDraft draft() const;
    // The app's keywords in this market, by text.
    const std::vector<Keyword>& keywords() const { return m_keywords; }
    const MetadataAnalysis& analysis() const { return m_analysis; }
    // The suggestion the panel shows, if open.
    const std::optional<KeywordFieldSuggestion>& suggestion() const { return m_suggestion; }
    // The suggestion the texts on screen would get; absent when it would change nothing.
    const std::optional<KeywordFieldSuggestion>& liveSuggestion() const { return m_liveSuggestion; }

    // The suggestion section's actions.
    void showSuggestion();
    void applySuggestion();
    void dismissSuggestion();

    // The footer's sheets, opened window-modal over this one.
    void openPush();
    void openExperiments();
    QDialog* pushSheet() const { return m_push; }
    QDialog* experimentsSheet() const { return m_experiments; }
    // Builds the experiments sheet (by default the app's ExperimentsSheet).
    void setExperimentsSheetFactory(SheetFactory factory);

signals:
    // The push sheet's "Open Settings…": open the settings window.
    void settingsRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Loaded {
        std::optional<MetadataDraft> draft;
        std::vector<Keyword> keywords;
    };

    void load();
    void apply(Loaded loaded);
    void edited();
    void save();
    void refreshDerived();
    void refreshWarnings();
    void refreshCoverage();
    void refreshSuggestion();
    QWidget* buildForm();
    QWidget* buildSuggestionPanel(QWidget* parent);

    AppContext m_context;
    std::int64_t m_appID;
    std::string m_storefront;
    std::shared_ptr<DraftSaver> m_saver;
    bool m_loadStarted = false;
    bool m_loaded = false;
    std::vector<Keyword> m_keywords;
    MetadataAnalysis m_analysis;
    std::optional<KeywordFieldSuggestion> m_suggestion;
    std::optional<KeywordFieldSuggestion> m_liveSuggestion;
    SheetFactory m_experimentsFactory;
    QPointer<QDialog> m_push;
    QPointer<QDialog> m_experiments;

    QStackedWidget* m_content;
    MetadataField* m_title;
    MetadataField* m_subtitle;
    MetadataField* m_keywordField;
    PlainButton* m_suggestButton;
    FilledBox* m_suggestionPanel;
    ThemedLabel* m_suggestionCount;
    WrappingText* m_suggestionField;
    ThemedLabel* m_suggestionAdded;
    ThemedLabel* m_suggestionRemoved;
    FilledBox* m_warnings;
    SymbolLine* m_repeatedWords;
    SymbolLine* m_spacesAfterCommas;
    ThemedLabel* m_coverageCount;
    CoverageList* m_coverageList;
    ThemedLabel* m_coverageEmpty;
    QPushButton* m_experimentsButton;
    QPushButton* m_pushButton;
    QPushButton* m_doneButton;
};

} // namespace ostrel::app
