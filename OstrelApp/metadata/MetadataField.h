#pragma once

#include <QString>
#include <QWidget>

#include <cstddef>
#include <optional>

namespace ostrel::app {

class FilledBox;
class ThemedLabel;
class WrappingText;

// One text of the metadata draft: its label and a live "count/limit" counter, the entry (1 to 3
// lines, growing with the text), and an optional hint. Counts are user-perceived characters.
// Over the limit the counter and the entry's edge turn to the loss colour; the text is never cut.
class MetadataField : public QWidget {
    Q_OBJECT
public:
    MetadataField(const QString& label, std::size_t limit, std::optional<QString> hint, QWidget* parent = nullptr);

    QString text() const;
    // Replaces the text without emitting edited().
    void setText(const QString& text);

    std::size_t count() const { return m_count; }
    std::size_t limit() const { return m_limit; }
    bool isOverLimit() const { return m_count > m_limit; }
    QString counterText() const;
    WrappingText* entry() const { return m_entry; }

signals:
    // The user changed the text.
    void edited();
    // Return in the entry: the sheet's default action.
    void submitted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    std::size_t m_limit;
    std::size_t m_count = 0;
    bool m_settingText = false;
    ThemedLabel* m_counter;
    FilledBox* m_well;
    WrappingText* m_entry;
};

} // namespace ostrel::app
