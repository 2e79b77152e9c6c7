#pragma once

#include "OstrelKit/analysis/MetadataAnalysis.h"

#include <QAbstractListModel>
#include <QWidget>

#include <vector>

namespace ostrel::app {

// The coverage rows as a list model: DisplayRole is the keyword, CoveredRole whether every word of
// it is in the draft, MissingRole the "missing: …" text of an uncovered keyword (empty otherwise).
class CoverageModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { CoveredRole = Qt::UserRole + 1, MissingRole };

    using QAbstractListModel::QAbstractListModel;

    // Same number of rows: the changed rows are reported; otherwise the model is reset.
    void setEntries(std::vector<MetadataAnalysis::KeywordCoverage> entries);
    const std::vector<MetadataAnalysis::KeywordCoverage>& entries() const { return m_entries; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    static QString missingText(const MetadataAnalysis::KeywordCoverage& entry);

private:
    std::vector<MetadataAnalysis::KeywordCoverage> m_entries;
};

// The coverage list, painted from its model: one fixed-height row per keyword (a covered or open
// mark, the keyword, what it misses), the uncovered rows shaded, in a rounded outline. As tall as
// its rows; it paints only the rows in view, so a market with many keywords stays quick to type in.
class CoverageList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 28;

    explicit CoverageList(QWidget* parent = nullptr);

    CoverageModel* model() { return &m_model; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rowsChanged();

    CoverageModel m_model;
};

} // namespace ostrel::app
