#pragma once

#include <QScrollBar>

class QAbstractScrollArea;

namespace ostrel::app {

// A vertical scroll bar laid over the right edge of a scroll area instead of beside it, shown only
// while there is something to scroll. The area keeps its full width whether it scrolls or not, so
// content measured for one width is never drawn at another and nothing shifts when the bar comes
// and goes. Leave room for it in the content's right margin (kWidth).
class OverlayScrollBar : public QScrollBar {
    Q_OBJECT
public:
    static constexpr int kWidth = 12;

    // Takes the place of the area's own vertical bar, which stays hidden and keeps the range.
    explicit OverlayScrollBar(QAbstractScrollArea* area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractScrollArea* m_area;
};

} // namespace ostrel::app
