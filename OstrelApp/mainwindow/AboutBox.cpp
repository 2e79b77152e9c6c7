/*
 * Builds the "About" sheet as a fixed-width dialog. A scrolling column holds the brand, version,
 * summary, the list of outgoing requests and an optional symbol-licence section, with a Done
 * footer below it. The static helpers feed the constructor: version comes from a build-time macro,
 * outgoing picks its community line from whether the endpoints carry a community service, and
 * symbolLicence joins two bundled resource texts. The constructor sets the fixed height last, from
 * the column's height at the fixed width plus the footer's, so every row must be added before that
 * step.
 */
#include "OstrelApp/mainwindow/AboutBox.h"

#include "OstrelApp/design/BrandMark.h"
#include "OstrelApp/design/DialogWindow.h"
#include "OstrelApp/design/Labels.h"
#include "OstrelApp/design/OverlayScrollBar.h"
#include "OstrelApp/design/ScrollArea.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/sheets/SheetParts.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ostrel::app {

namespace {

// The same width fixes the dialog and is the width the final height is computed for, so changing
// it here keeps the two in step.
constexpr int kWidth = 460;

// Section heading: upper-cased, small, semibold text in the tertiary role, with 6 px of extra room
// above it to set it off from the rows before.
QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = makeLabel(text.toUpper(), uiFont(9.5, FontWeight::Semibold, FontDesign::Default, 0.5),
                            Theme::Role::Tertiary, parent);
    label->setContentsMargins(0, 6, 0, 0);
    return label;
}

// A plain wrapping label: the dialog then takes the height its lines need at its fixed width.
QLabel* paragraph(const QString& text, qreal size, Theme::Role role, QWidget* parent)
{
    QLabel* label = makeLabel(text, uiFont(size), role, parent);
    label->setWordWrap(true);
    return label;
}

// Returns an empty string both when the resource can't be opened and when it is empty, so callers
// can't tell the two apart. The bytes are read as UTF-8.
QString readResource(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// OSTREL_VERSION has to be defined at build time as a string literal, because QStringLiteral only
// accepts a literal.
QString AboutBox::version()
{
    return QStringLiteral(OSTREL_VERSION);
}

// Four fixed lines come first. Exactly one community line is fifth, and the closing line is sixth,
// so either build yields six entries.
QStringList AboutBox::outgoing(bool communityBuiltIn)
{
    QStringList lines{
        QStringLiteral("App Store searches, app lookups, search hints and review feeds go to Apple, with no "
                       "account; app icons come from Apple's servers."),
        QStringLiteral("With Apple Ads connected: report and organization requests to Apple Ads, signed with "
                       "your key."),
        QStringLiteral("With RevenueCat connected: project and revenue requests to RevenueCat, with your secret "
                       "key."),
        QStringLiteral("With App Store Connect connected: reads of your listings and product pages, and the "
                       "fields you push."),
    };
    lines << (communityBuiltIn ? QStringLiteral("With Community switched on: keyword text, storefront and the public "
                                                "top-200 ranking just fetched.")
                               : QStringLiteral("This build has no community service: nothing is shared."));
    lines << QStringLiteral("Nothing else: no analytics, no crash reports. Your data stays in its database on this "
                            "computer, your credentials in your keyring.");
    return lines;
}

QString AboutBox::symbolLicence()
{
    const QString copyright = readResource(QStringLiteral(":/symbols/licence/copyright"));
    if (copyright.isEmpty())
        return QString();
    const QString licence = readResource(QStringLiteral(":/symbols/licence/Apache-2.0"));
    return licence.isEmpty() ? copyright : copyright + QStringLiteral("\n\n") + licence;
}

AboutBox::AboutBox(const ServiceEndpoints& endpoints, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("aboutBox"));
    setUpSheet(this, QStringLiteral("About Tessik"));
    // A fixed width gives the word-wrapped paragraphs one width to compute their heights for, and
    // the final setFixedHeight depends on that.
    setFixedWidth(kWidth);

    // The frame has no margins or spacing, so the scroll area and the footer meet edge to edge;
    // all padding comes from the column's and the footer's own margins.
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    // Everything but Done scrolls: on a screen too short for the box it opens lower, Done still whole
    // (keepWholeOnScreen).
    QScrollArea* scroll = makeScrollArea(this);
    scroll->setObjectName(QStringLiteral("aboutContent"));
    // The licence text and Done are the stops; the area around them shows nothing to focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    // Over the column's right margin: the lines wrap at one width whether it scrolls or not.
    new OverlayScrollBar(scroll);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    // The bottom margin is zero because the footer's top margin supplies the gap below the last
    // row.
    column->setContentsMargins(20, 18, 20, 0);
    column->setSpacing(6);

    auto* brand = new BrandMark(20, content);
    brand->setObjectName(QStringLiteral("brand"));
    column->addWidget(brand);
    auto* version
        = makeLabel(QStringLiteral("Version ") + AboutBox::version(), uiFont(12), Theme::Role::Secondary, content);
    version->setObjectName(QStringLiteral("version"));
    column->addWidget(version);
    column->addWidget(paragraph(QStringLiteral("App Store ranks, keywords, Apple Ads, revenue and reviews of the apps "
                                               "you sell, in one place on this computer."),
                                12, Theme::Role::Primary, content));

    column->addWidget(caption(QStringLiteral("What leaves this computer"), content));
    // Each line becomes a row: a bullet aligned to the top, so it stays beside the first line when
    // the text wraps, and the text with stretch 1, which takes the rest of the width.
    for (const QString& line : outgoing(endpoints.community.has_value())) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(makeLabel(QStringLiteral("\u2022"), uiFont(11.5), Theme::Role::Tertiary, content), 0,
                       Qt::AlignTop);
        QLabel* text = paragraph(line, 11.5, Theme::Role::Secondary, content);
        text->setObjectName(QStringLiteral("outgoing"));
        row->addWidget(text, 1);
        column->addLayout(row);
    }

    const QString licence = symbolLicence();
    if (!licence.isEmpty()) {
        column->addWidget(caption(QStringLiteral("Symbols"), content));
        column->addWidget(paragraph(QStringLiteral("The symbols are Material Icons, \u00A9 Material Design Authors, "
                                                   "under the Apache License, Version 2.0:"),
                                    11.5, Theme::Role::Secondary, content));
        auto* text = new QPlainTextEdit(licence, content);
        text->setObjectName(QStringLiteral("licence"));
        text->setReadOnly(true);
        text->setFont(uiFont(10, FontWeight::Regular, FontDesign::Monospaced));
        // The box has a fixed 120 px height, so a long licence scrolls inside the text edit, and
        // the column's height computation counts exactly 120.
        text->setFixedHeight(120);
        column->addWidget(text);
    }
    scroll->setWidget(content);
    frame->addWidget(scroll, 1);

    // The gap above it as when the footer was the column's last row.
    auto* footer = new QHBoxLayout;
    // The top margin is 6 + 8 = 14 px, the column's spacing plus 8.
    footer->setContentsMargins(20, column->spacing() + 8, 20, 12);
    footer->addStretch(1);
    QPushButton* done = makeDoneButton(this, true, this);
    footer->addWidget(done);
    // Done, not the licence text, takes the keys first.
    done->setFocus();
    frame->addLayout(footer);
    // As tall as its wrapped lines need at its width; a window only grows to fit them by itself.
    setFixedHeight(column->totalHeightForWidth(kWidth) + footer->totalSizeHint().height());
}

} // namespace ostrel::app
