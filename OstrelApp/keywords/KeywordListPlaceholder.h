#pragma once

#include <QString>
#include <QWidget>

#include <cstddef>

class QAbstractButton;

namespace ostrel::app {

class EmptyState;
struct KeywordScreenState;

// Why the keyword list shows no row.
enum class KeywordListGap {
    none, // rows are listed, or the app's first rows have not loaded yet
    noKeywords, // the app has none in the selected market
    noMatch, // the filter text matches none
    noVerdictMatch, // the chosen verdicts match none
};

// Why the list of `state` shows no row when it lists `listed` rows.
KeywordListGap keywordListGap(const KeywordScreenState& state, std::size_t listed);

// What the keyword list says in place of rows, over its empty area: for an app without keywords
// where they go (the add bar below) and, for a competitor, "Discover Keywords" in the market the
// discovery will search; for a filter that matches nothing that it does, and a way to clear it.
class KeywordListPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit KeywordListPlaceholder(QWidget* parent = nullptr);

    // Says why, for the state's app and market (hidden for none). `discovering`: a keyword
    // discovery runs for the app, so "Discover Keywords" waits.
    void setGap(KeywordListGap gap, const KeywordScreenState& state, bool discovering);

    KeywordListGap gap() const { return m_gap; }
    QString title() const { return m_content.title; }
    // The placeholder's one button, if it has one now.
    QAbstractButton* button() const { return m_button; }

signals:
    void clearSearchRequested();
    void clearVerdictFilterRequested();
    void discoverRequested();

private:
    struct Content {
        QString symbol;
        QString title;
        QString body;
        QString action;
        QString actionTip;
        bool prominent = false; // the action is the filled "Discover Keywords"
        bool operator==(const Content&) const = default;
    };
    static Content contentFor(KeywordListGap gap, const KeywordScreenState& state);

    KeywordListGap m_gap = KeywordListGap::none;
    Content m_content;
    EmptyState* m_state = nullptr;
    QAbstractButton* m_button = nullptr;
};

} // namespace ostrel::app
