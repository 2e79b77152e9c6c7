#pragma once

#include "OstrelApp/shell/AppContext.h"
#include "OstrelKit/connect/ASCFieldDiff.h"
#include "OstrelKit/connect/ASCListing.h"
#include "OstrelKit/connect/ASCPushResult.h"
#include "OstrelKit/store/MetadataDraft.h"
#include "OstrelKit/store/MetadataPushLog.h"

#include <QDialog>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

class QCheckBox;
class QComboBox;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace ostrel::app {

class FilledBox;
class ProminentButton;
class SymbolLabel;
class SymbolLine;
class ThemedLabel;
class ValueLine;
enum class SettingsButtonEmphasis;

// "Push to App Store Connect": writes the ticked fields of a metadata draft to the app's editable
// App Store Connect listing in one locale, reads them back and logs every written field, so the
// last push can be restored (and a restore undone by restoring again).
//
// Loading reads the App Store Connect key, the app and its editable listings, picks the locale of
// the draft's market and reads the last push; any failure blocks the sheet with a message (without
// a key or with one App Store Connect refused, with a way to the settings, as after a push that
// fails for either), and a key saved while blocked loads again. The
// push, its log rows and the re-read of the last push run to their end even when the sheet is
// closed meanwhile; only the sheet's own update is dropped then.
class MetadataPushSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;
    static constexpr int kHeight = 560;

    using Field = ASCFieldDiff::Field;

    enum class Phase { loading, ready, pushing, pushed, blocked };
    Q_ENUM(Phase)

    // What a field row says about its field.
    struct FieldStatus {
        QString text; // "unchanged", "draft is empty", "24/30", "34/30, over the limit"
        bool enabled = false; // the field may be ticked
        bool overLimit = false;
        bool operator==(const FieldStatus&) const = default;
    };

    MetadataPushSheet(const AppContext& context, std::int64_t appID, std::string storefront, MetadataDraft draft,
                      QWidget* parent = nullptr);
    ~MetadataPushSheet() override;

    static FieldStatus fieldStatus(const ASCFieldDiff& diff);
    // "Push 1 field", "Push 2 fields", "Push 0 fields".
    static QString pushButtonTitle(std::size_t fields);
    // A push that stopped part-way: the failure's reason, then which of the fields sent were
    // written (and to which locale, as the picker may show another by then) and which were not
    // ("… Keyword field written to en-US; Title not written.").
    static QString partialPushText(const std::string& reason, const ASCMetadataPush& push,
                                   const ASCFieldValues& written, const std::string& locale);
    // The listing locale for the market, else the first listing's; empty without listings.
    static std::string chooseLocale(std::string_view storefront, const std::vector<ASCListing>& listings);
    // The listing as App Store Connect holds it after the push: the read-back values where there
    // are any, else the values sent; fields not sent keep their values.
    static ASCListing listingApplying(const ASCPushResult& result, ASCListing listing);

    Phase phase() const { return m_phase; }
    const MetadataDraft& draft() const { return m_draft; }
    const std::vector<ASCListing>& listings() const { return m_listings; }
    const std::string& locale() const { return m_locale; }
    // The listing of the selected locale, if any.
    const ASCListing* listing() const;
    const std::set<Field>& ticked() const { return m_ticked; }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<ASCPushResult>& result() const { return m_result; }
    const std::vector<MetadataPushLog>& lastPush() const { return m_lastPush; }
    bool showingResult() const;
    bool canRestore() const;

    // What the controls do.
    void selectLocale(const std::string& locale);
    void setTicked(Field field, bool ticked);
    // The footer's Push button: the ticked fields of the draft to the selected listing.
    void pushTicked();
    // Writes back the values the last push replaced, as a push of its own.
    void restore();

signals:
    void phaseChanged(Phase phase);
    // "Open Settings…" while no App Store Connect key could be read or the key was refused, which
    // has stored the App Store Connect tab as the one to show: open the settings window.
    void settingsRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    class FieldRow;
    struct LoadOutcome;
    struct PushOutcome;

    static LoadOutcome runLoad(const AppContext& context, std::int64_t appID, std::stop_token stop);
    static PushOutcome runPush(const AppContext& context, std::int64_t appID, const ASCMetadataPush& push,
                               const ASCListing& target);

    void load();
    // Back to loading and load again (a key was saved while blocked).
    void reload();
    void loaded(LoadOutcome outcome);
    void send(const ASCMetadataPush& push, const ASCListing& target);
    void pushed(PushOutcome outcome, const ASCListing& target, Phase fallback);
    void apply(const ASCPushResult& result, const ASCListing& target);
    void setPhase(Phase phase);
    // `keyRejected`: the message is App Store Connect refusing the key.
    void setError(std::optional<QString> message, bool keyRejected = false);
    // The error's way on is the settings window: no key, or a refused one.
    bool errorLeadsToSettings() const;
    const ASCListing* listingFor(const std::string& locale) const;

    void refresh();
    // Scrolls the ready content down to its error line.
    void revealReadyError();
    void refreshReady();
    void refreshResult();
    void refreshFooter();
    void rebuildLastPushCard();

    QWidget* buildReady();
    QWidget* buildResult();
    QWidget* buildBlocked();
    QPushButton* makeSettingsButton(QWidget* parent, SettingsButtonEmphasis emphasis);

    AppContext m_context;
    std::int64_t m_appID;
    std::string m_storefront;
    MetadataDraft m_draft;

    Phase m_phase = Phase::loading;
    std::vector<ASCListing> m_listings;
    std::string m_locale;
    std::set<Field> m_ticked;
    std::optional<QString> m_error;
    bool m_keyRejected = false;
    std::optional<ASCPushResult> m_result;
    // The locale `m_result` was written to.
    std::string m_resultLocale;
    std::vector<MetadataPushLog> m_lastPush;
    // A push this sheet made could not be logged: "restore last push" would restore the one
    // before it, so it stays off until the sheet is opened again.
    bool m_restoreBlocked = false;
    // The rows the last-push card shows.
    std::vector<MetadataPushLog> m_cardRows;
    // The result the result view shows, and its locale.
    std::optional<ASCPushResult> m_shownResult;
    std::string m_shownLocale;
    bool m_loadStarted = false;
    // A failed push's error line is to stay in view while the content settles.
    bool m_revealError = false;
    std::stop_source m_loadStop;

    QStackedWidget* m_pages;
    // Ready content.
    QScrollArea* m_readyScroll;
    QComboBox* m_picker;
    std::array<FieldRow*, 3> m_rows{};
    FilledBox* m_allThree;
    FilledBox* m_lastPushCard;
    ThemedLabel* m_lastPushDate;
    ThemedLabel* m_lastPushLocale;
    QVBoxLayout* m_lastPushLines;
    QPushButton* m_cardRestore;
    SymbolLine* m_readyError;
    QPushButton* m_readySettings;
    // Result view.
    SymbolLabel* m_resultSymbol;
    ThemedLabel* m_headline;
    ThemedLabel* m_explanation;
    QWidget* m_mismatches;
    QVBoxLayout* m_mismatchBoxes;
    QWidget* m_resultErrorBox;
    SymbolLine* m_resultError;
    QPushButton* m_resultSettings;
    // Blocked message.
    ThemedLabel* m_blockedText;
    QPushButton* m_openSettings;
    // Footer.
    ThemedLabel* m_footerNote;
    QPushButton* m_close;
    ProminentButton* m_pushButton;
    QPushButton* m_restoreButton;
};

} // namespace ostrel::app
