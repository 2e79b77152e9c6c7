/*
 * Builds the delete confirmation as a fixed-width sheet. A warning header names the keyword or
 * counts them, and a footer holds Cancel, which rejects, and a destructive Delete, which accepts.
 * The dialog deletes itself once closed, and its height is fixed to what the finished layout needs
 * at that width. title and message are static, so their text can be had without building a dialog.
 */
#include "OstrelApp/keywords/KeywordDeleteDialog.h"

#include "OstrelApp/design/DestructiveButton.h"
#include "OstrelApp/design/DialogWindow.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/sheets/SheetHeader.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrel::app {

namespace {

// Both the fixed width and the width the constructor measures the layout's height at.
constexpr int kWidth = 400;

} // namespace

// One keyword is quoted in curly quotes; any other count takes the counted form, so an empty list
// would read "Delete 0 keywords?".
QString KeywordDeleteDialog::title(const QStringList& keywords)
{
    if (keywords.size() == 1)
        return QStringLiteral("Delete \u201C%1\u201D?").arg(keywords.front());
    return QStringLiteral("Delete %1 keywords?").arg(keywords.size());
}

// Only a count of exactly 1 takes the singular wording; zero and every larger count take the
// plural.
QString KeywordDeleteDialog::message(qsizetype count)
{
    return count == 1 ? QStringLiteral("Its rank history goes with it. This cannot be undone.")
                      : QStringLiteral("Their rank history goes with them. This cannot be undone.");
}

KeywordDeleteDialog::KeywordDeleteDialog(const QStringList& keywords, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("keywordDeleteDialog"));
    // The window title follows the same one-or-many split as the header's title.
    setUpSheet(this, keywords.size() == 1 ? QStringLiteral("Delete Keyword") : QStringLiteral("Delete Keywords"));
    // Callers must not keep the pointer once the dialog has closed, since it frees itself.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(kWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new SheetHeader(QStringLiteral("exclamationmark.triangle.fill"), Theme::Role::Loss,
                                      title(keywords), message(keywords.size()), this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(20, 16, 20, 12);
    footer->setSpacing(8);
    footer->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    // Return and a stray Space on the focused button both keep the keywords.
    m_cancel->setAutoDefault(false);
    m_cancel->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(m_cancel);
    m_delete = makeDestructiveButton(QStringLiteral("Delete"), this);
    m_delete->setObjectName(QStringLiteral("delete"));
    connect(m_delete, &QPushButton::clicked, this, &QDialog::accept);
    footer->addWidget(m_delete);
    column->addLayout(footer);
    // Focus starts on Cancel, not Delete, so the first key pressed acts on Cancel.
    m_cancel->setFocus();
    // Measured only after the footer is added, so the fixed height covers the header's wrapped
    // message and the buttons at kWidth.
    setFixedHeight(column->totalHeightForWidth(kWidth));
}

} // namespace ostrel::app
