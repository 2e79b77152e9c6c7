#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/store/Review.h"

#include <QAbstractListModel>
#include <QString>

#include <chrono>
#include <cstdint>
#include <vector>

namespace ostrel::app {

// The reviews the reviews sheet lists, newest first, with every text a row shows built once.
class ReviewListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        TitleRole = Qt::DisplayRole,
        BodyRole = Qt::UserRole + 1,
        RatingRole, // the feed's star rating, unclamped
        FlagRole, // the market's flag
        MarketNameRole, // the market's name, shown on hover over the flag
        IsNewRole, // updated within the last seven days
        DateTextRole, // "yesterday", "3 weeks ago"
        AuthorRole,
        VersionTextRole, // "· v" + version; empty without a version
        ReviewIDRole, // the stored row's id
    };

    // A review updated this recently, or later, counts as new.
    static constexpr std::chrono::seconds kNewWindow{604800};
    static bool isNew(TimePoint updatedAt, TimePoint now) { return updatedAt >= now - kNewWindow; }

    struct Row {
        std::int64_t id = 0;
        int rating = 0;
        bool isNew = false;
        QString title, body, flag, marketName, date, author, version;
    };

    using QAbstractListModel::QAbstractListModel;

    // Replaces the rows; "new" and the relative dates are judged against `now`.
    void setReviews(const std::vector<Review>& reviews, TimePoint now);
    const Row& row(int index) const { return m_rows[std::size_t(index)]; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<Row> m_rows;
};

} // namespace ostrel::app
