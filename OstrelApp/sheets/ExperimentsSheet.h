#pragma once

#include "OstrelApp/shell/AppContext.h"
#include "OstrelKit/analysis/MetadataExperiments.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class QStackedWidget;
class QVBoxLayout;

namespace ostrel::app {

class ErrorText;

// "Metadata Experiments": one card per metadata push of an app, setting the 14 days before the
// push against the 14 days after it (changed fields, rank moves, Apple Ads taps, installs and
// conversion). It reads once when shown. A failed read stops the spinner and says why.
class ExperimentsSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 540;
    static constexpr int kHeight = 560;
    static constexpr int kWindowDays = 14;
    static constexpr std::size_t kShownRankChanges = 6;

    ExperimentsSheet(const AppContext& context, std::int64_t appID, QWidget* parent = nullptr);

    // Opens the sheet window-modal over `parent`; it deletes itself when closed.
    static ExperimentsSheet* present(QWidget* parent, const AppContext& context, std::int64_t appID);

    std::int64_t appID() const { return m_appID; }
    // Absent until a read succeeded; empty when the app has no pushes.
    const std::optional<std::vector<ExperimentResult>>& results() const { return m_results; }
    std::optional<QString> loadError() const { return m_error; }

    // The badge text of a rank change: "+4", "-4", or "–" when absent or 0.
    static QString deltaText(std::optional<int> delta);
    // A conversion rate as a percentage with one decimal ("10.0%"), "—" when absent.
    static QString cvrText(std::optional<double> rate);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Loaded;

    void load();
    void apply(Loaded loaded);
    QWidget* card(const ExperimentResult& result, QWidget* parent) const;

    AppContext m_context;
    std::int64_t m_appID;
    std::optional<std::vector<ExperimentResult>> m_results;
    std::optional<QString> m_error;
    bool m_started = false;

    QStackedWidget* m_content;
    ErrorText* m_errorText;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
};

} // namespace ostrel::app
