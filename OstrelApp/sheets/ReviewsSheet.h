#pragma once

#include "OstrelApp/shell/AppContext.h"
#include "OstrelKit/analysis/ReviewSummary.h"
#include "OstrelKit/store/Review.h"
#include "OstrelKit/store/TrackedApp.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class QListView;
class QStackedWidget;

namespace ostrel::app {

class EmptyState;
class ReviewListModel;
class SheetHeader;

// The customer reviews stored for one tracked app, newest first, under a one-line summary. It only
// reads: each time it is opened it loads the newest reviews and the summary once, and it offers no
// refresh (the engine collects reviews in the background). A failed read shows its reason, not the
// "nothing collected" face.
//
// Open it with `(new ReviewsSheet(context, app, parent))->open()`; it closes with "Done" or Escape
// (connect finished() to deleteLater() to free it).
class ReviewsSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;
    static constexpr int kContentHeight = 380;
    // The list holds at most this many; the summary counts every stored review.
    static constexpr std::int64_t kLimit = 200;

    ReviewsSheet(const AppContext& context, const TrackedApp& app, QWidget* parent = nullptr);

    // "★ 4.3 average · 12 reviews · 3 new this week"; the invitation line without reviews.
    static QString summaryLine(const ReviewSummary& summary);

    bool isLoaded() const { return m_loaded; }
    // Why the last load failed, while that is so.
    const std::optional<QString>& loadError() const { return m_error; }
    const std::vector<Review>& reviews() const { return m_reviews; }
    const ReviewSummary& summary() const { return m_summary; }
    const ReviewListModel* model() const { return m_model; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void reload();
    void render();
    void applyColors();

    AppContext m_context;
    std::int64_t m_appID;
    QString m_appName;
    std::vector<Review> m_reviews;
    ReviewSummary m_summary;
    std::optional<QString> m_error;
    bool m_loaded = false;
    // Only the newest load may fill the sheet.
    std::uint64_t m_loadGeneration = 0;

    SheetHeader* m_header;
    QStackedWidget* m_area;
    QListView* m_list;
    ReviewListModel* m_model;
    EmptyState* m_empty;
};

} // namespace ostrel::app
