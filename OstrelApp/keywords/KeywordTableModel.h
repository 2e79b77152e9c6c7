#pragma once

#include "OstrelApp/design/RankSparkline.h"
#include "OstrelApp/keywords/KeywordScreenState.h"
#include "OstrelKit/analysis/RankPoint.h"
#include "OstrelKit/store/AppDatabase.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace ostrel::app {

// The rows the keyword table lists, one per keyword, with every cell's text built once per loaded
// value. DisplayRole is the exact text ("#7", "200+", "—"), ToolTipRole the cell's explanation,
// the custom roles the raw values. No proxy: the screen state filters and sorts, the model only
// takes the result.
//
// Rank series for the trend cells load lazily: a cell that is painted asks for its keyword's
// series, the asks of one event-loop turn are read together off the GUI thread, and a series is
// read again when its keyword's newest check changes.
class KeywordTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        KeywordIDRole = Qt::UserRole + 1, // qint64
        VerdictKeyRole, // the stored key, e.g. "money_pit"; "" where no verdict is shown
        SymbolRole, // the symbol a cell draws, e.g. "globe"; "" for none
        RawValueRole, // the figure behind the text; invalid when absent
    };

    explicit KeywordTableModel(AppDatabase db, QObject* parent = nullptr);

    // The loaded value and the indices (into its rows) to list, in order. The same keyword ids in
    // the same order update rows in place (one dataChanged per changed row); anything else resets.
    void setRows(std::shared_ptr<const KeywordRowsData> data, std::vector<std::size_t> visible);
    // The versions and push dates the trend cells mark.
    void setChart(std::shared_ptr<const KeywordChartData> chart);
    // Competitors show no verdict.
    void setShowVerdict(bool showVerdict);
    void setTranslations(const QHash<QString, QString>& translations);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const AdvisorRow& advisorRow(int row) const;
    const KeywordCells& cells(int row) const;
    // The row listing the keyword, if it is listed.
    std::optional<int> rowOf(std::int64_t keywordID) const;
    bool showVerdict() const { return m_showVerdict; }
    // The row as a screen reader says it: "budget app, United States, rank 12, Double down" (the
    // Keyword cell's AccessibleTextRole).
    QString accessibleRowText(int row) const;
    // The English gloss of the row's keyword, or nullptr.
    const QString* translation(int row) const;

    // What the trend cell draws; asks for the series when it is missing or stale (then the last
    // series read, if any, is drawn until the new one arrives).
    SparklineInput sparkline(int row) const;
    // The series read for the keyword, if any.
    const std::vector<RankPoint>* rankSeries(std::int64_t keywordID) const;

signals:
    // A batch of rank series arrived (their trend cells were already told through dataChanged).
    void rankSeriesLoaded();

private:
    struct Series {
        std::vector<RankPoint> points;
        // The keyword's newest check when the read was asked for: a new check makes it stale.
        std::optional<TimePoint> newestCheck;
        std::int64_t checks = 0;
    };
    struct Request {
        std::int64_t keywordID;
        std::optional<TimePoint> newestCheck;
        std::int64_t checks;
    };

    const AdvisorRow& rowAt(int row) const { return m_data->rows[m_visible[std::size_t(row)]]; }
    void trendsChanged();
    void requestSeries(const KeywordRow& keyword) const;
    void loadRequested();
    std::vector<SparkTime> versionDates() const;

    AppDatabase m_db;
    std::shared_ptr<const KeywordRowsData> m_data = std::make_shared<const KeywordRowsData>();
    std::shared_ptr<const KeywordChartData> m_chart = std::make_shared<const KeywordChartData>();
    std::vector<std::size_t> m_visible;
    QHash<std::int64_t, int> m_rowOfID;
    bool m_showVerdict = false;
    QHash<QString, QString> m_translations;

    std::unordered_map<std::int64_t, Series> m_series;
    mutable std::vector<Request> m_requested;
    mutable std::set<std::int64_t> m_inFlight;
    mutable QTimer m_loadTimer;
};

} // namespace ostrel::app
