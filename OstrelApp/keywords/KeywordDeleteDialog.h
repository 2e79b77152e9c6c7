#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QPushButton;

namespace ostrel::app {

// Asks before keywords and their rank history are deleted: a window-modal dialog over the keyword
// list that names the keyword (or counts them) and says that their rank history goes with them.
// Cancel is the default, so Return and Escape keep everything; only "Delete" accepts. It frees
// itself once closed.
class KeywordDeleteDialog : public QDialog {
    Q_OBJECT
public:
    // `keywords`: the texts of the keywords to delete, at least one.
    explicit KeywordDeleteDialog(const QStringList& keywords, QWidget* parent = nullptr);

    // "Delete “budget planner”?", or "Delete 3 keywords?" for several.
    static QString title(const QStringList& keywords);
    // What goes with them, and that it is for good.
    static QString message(qsizetype count);

    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QPushButton* m_delete;
    QPushButton* m_cancel;
};

} // namespace ostrel::app
