/*
 * Serves a filtered, ordered view of an app's keyword rows to the table as a Qt model. setRows
 * takes shared row data plus the indices of the rows shown, then either emits per-row dataChanged
 * when the same keywords stay in the same order, or resets and rebuilds the id-to-row map. Cell
 * texts come precomputed with the rows; data() adds the display choices (verdict hidden, dash for
 * a flat trend, translation symbol) and raw values per column. Rank histories for the trend column
 * load lazily: a sparkline request queues the keyword, a zero-interval single-shot timer gathers
 * the queued keywords into one background read, and the results land in m_series with a repaint of
 * their trend cells.
 */
#include "OstrelApp/keywords/KeywordTableModel.h"

#include "OstrelApp/design/VerdictStyle.h"
#include "OstrelApp/shell/Background.h"
#include "OstrelKit/appstore/Storefronts.h"
#include "OstrelKit/store/Database.h"

#include <QStringList>

#include <algorithm>
#include <exception>
#include <utility>

namespace ostrel::app {

namespace {

// The length passed to each keyword's rank-series read.
constexpr std::size_t kSeriesLength = 30;

// An absent value becomes an invalid QVariant, so a reader can tell "none" from zero.
QVariant optionalInt(const std::optional<int>& value)
{
    return value ? QVariant(*value) : QVariant();
}

QString decimalText(const Decimal& value)
{
    return QString::fromStdString(value.toString());
}

} // namespace

KeywordTableModel::KeywordTableModel(AppDatabase db, QObject* parent) : QAbstractTableModel(parent), m_db(std::move(db))
{
    // A zero-interval single-shot timer: each start before it fires restarts it, so the requests
    // made while painting many rows go out as one batch once control returns to the event loop.
    m_loadTimer.setSingleShot(true);
    m_loadTimer.setInterval(0);
    connect(&m_loadTimer, &QTimer::timeout, this, &KeywordTableModel::loadRequested);
}

void KeywordTableModel::setRows(std::shared_ptr<const KeywordRowsData> data, std::vector<std::size_t> visible)
{
    // True only when both lists have the same length and the keyword id at each position matches.
    // Example: shown ids [7, 3] before and after, with a new rank on keyword 3, emit dataChanged
    // for row 1 alone, with no reset.
    const auto sameIDs = [&] {
        if (visible.size() != m_visible.size())
            return false;
        for (std::size_t i = 0; i < visible.size(); ++i) {
            if (data->rows[visible[i]].id() != m_data->rows[m_visible[i]].id())
                return false;
        }
        return true;
    }();
    if (sameIDs) {
        std::vector<int> changed;
        for (std::size_t i = 0; i < visible.size(); ++i) {
            const std::size_t a = m_visible[i];
            const std::size_t b = visible[i];
            // A row counts as changed when either its advisor figures or its cell texts differ.
            if (m_data->rows[a] != data->rows[b] || m_data->cells[a] != data->cells[b])
                changed.push_back(int(i));
        }
        // Replaced before the signals go out, so listeners reading data() see the new values.
        m_data = std::move(data);
        m_visible = std::move(visible);
        for (const int row : changed)
            emit dataChanged(index(row, 0), index(row, kKeywordColumnCount - 1));
        return;
    }
    // Other ids or another order: a full reset, with m_rowOfID rebuilt so rowOf maps each shown
    // keyword id to its display row.
    beginResetModel();
    m_data = std::move(data);
    m_visible = std::move(visible);
    m_rowOfID.clear();
    m_rowOfID.reserve(qsizetype(m_visible.size()));
    for (std::size_t i = 0; i < m_visible.size(); ++i)
        m_rowOfID.insert(m_data->rows[m_visible[i]].id(), int(i));
    endResetModel();
}

void KeywordTableModel::setChart(std::shared_ptr<const KeywordChartData> chart)
{
    // Of the chart, only versions and pushDates feed sparkline(); a change in the daily series
    // alone repaints no trend cell.
    const bool marksMoved = chart->versions != m_chart->versions || chart->pushDates != m_chart->pushDates;
    m_chart = std::move(chart);
    if (marksMoved)
        trendsChanged();
}

void KeywordTableModel::trendsChanged()
{
    // Skipped on an empty list, where index(-1, …) would be invalid.
    if (!m_visible.empty())
        emit dataChanged(index(0, int(KeywordColumn::trend)),
                         index(int(m_visible.size()) - 1, int(KeywordColumn::trend)));
}

void KeywordTableModel::setShowVerdict(bool showVerdict)
{
    // An unchanged flag emits nothing, sparing a repaint of the whole column.
    if (showVerdict == m_showVerdict)
        return;
    m_showVerdict = showVerdict;
    if (!m_visible.empty())
        emit dataChanged(index(0, int(KeywordColumn::verdict)),
                         index(int(m_visible.size()) - 1, int(KeywordColumn::verdict)));
}

void KeywordTableModel::setTranslations(const QHash<QString, QString>& translations)
{
    if (translations == m_translations)
        return;
    m_translations = translations;
    if (!m_visible.empty())
        emit dataChanged(index(0, int(KeywordColumn::keyword)),
                         index(int(m_visible.size()) - 1, int(KeywordColumn::keyword)));
}

int KeywordTableModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: any valid parent has no children.
    return parent.isValid() ? 0 : int(m_visible.size());
}

int KeywordTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kKeywordColumnCount;
}

const AdvisorRow& KeywordTableModel::advisorRow(int row) const
{
    return rowAt(row);
}

const KeywordCells& KeywordTableModel::cells(int row) const
{
    // row must be in range; m_visible maps a display row to the index shared by m_data's rows and
    // cells.
    return m_data->cells[m_visible[std::size_t(row)]];
}

std::optional<int> KeywordTableModel::rowOf(std::int64_t keywordID) const
{
    // Absent for a keyword not among the shown rows.
    const auto found = m_rowOfID.constFind(keywordID);
    if (found == m_rowOfID.constEnd())
        return std::nullopt;
    return *found;
}

QString KeywordTableModel::accessibleRowText(int row) const
{
    const AdvisorRow& advisor = rowAt(row);
    const KeywordRow& keyword = advisor.keyword;
    QStringList parts{QString::fromStdString(keyword.text),
                      QString::fromStdString(Storefronts::named(keyword.storefront).name)};
    // Without a rank, a keyword with snapshots reads "not in the top 200", one without any reads
    // "no rank yet".
    if (keyword.latestRank)
        parts << QStringLiteral("rank %1").arg(*keyword.latestRank);
    else
        parts << (keyword.snapshotCount > 0 ? QStringLiteral("not in the top 200") : QStringLiteral("no rank yet"));
    if (m_showVerdict) {
        if (const auto style = verdictStyle(key(advisor.verdict)))
            parts << style->label;
    }
    return parts.join(QStringLiteral(", "));
}

const QString* KeywordTableModel::translation(int row) const
{
    // Looked up by the keyword cell's text; the pointer into m_translations lasts until the
    // translations are replaced.
    const auto found = m_translations.constFind(cells(row)[KeywordColumn::keyword].text);
    return found == m_translations.constEnd() ? nullptr : &*found;
}

QVariant KeywordTableModel::data(const QModelIndex& index, int role) const
{
    // An out-of-range index yields an invalid QVariant.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kKeywordColumnCount)
        return {};
    const int row = index.row();
    const auto column = KeywordColumn(index.column());
    const AdvisorRow& advisor = rowAt(row);
    const KeywordRow& keyword = advisor.keyword;
    const KeywordCell& cell = cells(row)[column];

    switch (role) {
    case Qt::DisplayRole:
        if (column == KeywordColumn::verdict && !m_showVerdict)
            return kDash;
        if (column == KeywordColumn::trend)
            return sparklineGeometry(sparkline(row), QSizeF(50, 16)).flat ? kDash : QString();
        return cell.text;
    case Qt::AccessibleTextRole:
        // The keyboard's row sits in the Keyword column: it reads the whole row.
        return column == KeywordColumn::keyword ? accessibleRowText(row) : cell.text;
    case Qt::ToolTipRole:
        if (column == KeywordColumn::keyword) {
            const QString* english = translation(row);
            return english ? QStringLiteral("English: ") + *english : QString();
        }
        return cell.toolTip;
    case KeywordIDRole:
        return QVariant::fromValue<qint64>(advisor.id());
    case VerdictKeyRole:
        return m_showVerdict ? QString::fromLatin1(key(advisor.verdict).data(), qsizetype(key(advisor.verdict).size()))
                             : QString();
    case SymbolRole:
        switch (column) {
        case KeywordColumn::keyword:
            return translation(row) ? QStringLiteral("globe") : QString();
        case KeywordColumn::delta:
            // A delta of 1 or more gets the up arrow, any other delta the down arrow; no delta, no
            // symbol.
            if (const auto delta = rankDelta(keyword))
                return *delta >= 1 ? QStringLiteral("arrowtriangle.up.fill")
                                   : QStringLiteral("arrowtriangle.down.fill");
            return QString();
        case KeywordColumn::verdict:
            if (const auto style = verdictStyle(key(advisor.verdict)); style && m_showVerdict)
                return style->icon;
            return QString();
        default:
            return QString();
        }
    case RawValueRole:
        switch (column) {
        case KeywordColumn::keyword:
            return QString::fromStdString(keyword.text);
        case KeywordColumn::store:
            return QString::fromStdString(keyword.storefront);
        case KeywordColumn::rank:
            return optionalInt(keyword.latestRank);
        case KeywordColumn::delta:
            return optionalInt(rankDelta(keyword));
        case KeywordColumn::trend:
            return QVariant::fromValue<qint64>(keyword.snapshotCount);
        case KeywordColumn::popularity:
            return optionalInt(keyword.popularity);
        case KeywordColumn::difficulty:
            return optionalInt(keyword.difficulty);
        case KeywordColumn::relevance:
            return optionalInt(keyword.relevance);
        case KeywordColumn::value:
            if (const auto value = keyword.valueScore())
                return *value;
            return {};
        case KeywordColumn::spend:
            return decimalText(advisor.spend30d);
        case KeywordColumn::revenue:
            return decimalText(advisor.revenue30d);
        case KeywordColumn::installs:
            return QVariant::fromValue<qint64>(advisor.installs30d);
        case KeywordColumn::suggestedBid:
            return advisor.suggestedBidMax ? QVariant(decimalText(*advisor.suggestedBidMax)) : QVariant();
        case KeywordColumn::verdict:
            // Unlike VerdictKeyRole, the raw key is given even while the verdict is hidden.
            return QString::fromLatin1(key(advisor.verdict).data(), qsizetype(key(advisor.verdict).size()));
        }
        return {};
    case Qt::TextAlignmentRole:
        // Each column's own horizontal alignment, always centred vertically.
        return QVariant::fromValue(keywordColumn(column).alignment | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant KeywordTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kKeywordColumnCount)
        return {};
    const auto column = KeywordColumn(section);
    if (role == Qt::DisplayRole)
        return keywordColumnLabel(column);
    // Only the Value header has a tooltip.
    if (role == Qt::ToolTipRole && column == KeywordColumn::value)
        return QStringLiteral("Keyword value = popularity × relevance ÷ difficulty. Click to sort.");
    return {};
}

// Rank series ---------------------------------------------------------------------------------------

std::vector<SparkTime> KeywordTableModel::versionDates() const
{
    std::vector<SparkTime> dates;
    dates.reserve(m_chart->versions.size());
    for (const AppVersion& version : m_chart->versions)
        dates.push_back(version.releaseDate);
    return dates;
}

SparklineInput KeywordTableModel::sparkline(int row) const
{
    const KeywordRow& keyword = rowAt(row).keyword;
    // A cached series is reused only while the keyword's fetchedAt and snapshotCount equal those
    // recorded at its request; otherwise a new request is queued, and the old points stay drawn
    // until it returns.
    const auto found = m_series.find(keyword.id);
    if (found == m_series.end() || found->second.newestCheck != keyword.fetchedAt
        || found->second.checks != keyword.snapshotCount)
        requestSeries(keyword);
    if (found == m_series.end())
        return {};
    return SparklineInput::fromSeries(found->second.points, versionDates(), m_chart->pushDates);
}

const std::vector<RankPoint>* KeywordTableModel::rankSeries(std::int64_t keywordID) const
{
    const auto found = m_series.find(keywordID);
    return found == m_series.end() ? nullptr : &found->second.points;
}

void KeywordTableModel::requestSeries(const KeywordRow& keyword) const
{
    // One outstanding request per keyword, so repeated paints of a row queue no duplicates; the
    // members changed here are reachable from const methods.
    if (m_inFlight.contains(keyword.id))
        return;
    m_inFlight.insert(keyword.id);
    m_requested.push_back({keyword.id, keyword.fetchedAt, keyword.snapshotCount});
    m_loadTimer.start();
}

void KeywordTableModel::loadRequested()
{
    // Nothing to do when the timer fires with the queue emptied.
    if (m_requested.empty())
        return;
    struct Loaded {
        Request request;
        std::vector<RankPoint> points;
    };
    runInBackground(
        this,
        [db = m_db, appID = m_data->appID, requests = std::exchange(m_requested, {})] {
            std::vector<Loaded> loaded;
            loaded.reserve(requests.size());
            // Two levels of catch: a failed read of one keyword gives it empty points, while a
            // failure of the read as a whole gives each request empty points; either way each id
            // comes back and leaves m_inFlight.
            try {
                db.read([&](Database& d) {
                    for (const Request& request : requests) {
                        Loaded item{request, {}};
                        try {
                            item.points = ostrel::rankSeries(d, request.keywordID, appID, kSeriesLength);
                        } catch (const std::exception&) {
                            // A failed read draws an empty sparkline.
                        }
                        loaded.push_back(std::move(item));
                    }
                });
            } catch (const std::exception&) {
                for (const Request& request : requests)
                    loaded.push_back({request, {}});
            }
            return loaded;
        },
        [this](std::vector<Loaded> loaded) {
            const int column = int(KeywordColumn::trend);
            for (Loaded& item : loaded) {
                const std::int64_t id = item.request.keywordID;
                // Stored with the markers of the request, not the keyword's current ones: if it
                // was checked again meanwhile, the next sparkline() call sees the mismatch and
                // asks again.
                m_inFlight.erase(id);
                m_series[id] = Series{std::move(item.points), item.request.newestCheck, item.request.checks};
                // Only rows still shown are repainted; a series for a filtered-out keyword stays
                // cached for later.
                if (const auto row = rowOf(id))
                    emit dataChanged(index(*row, column), index(*row, column));
            }
            // Emitted once per batch, after every trend cell in it was updated.
            emit rankSeriesLoaded();
        });
}

} // namespace ostrel::app
