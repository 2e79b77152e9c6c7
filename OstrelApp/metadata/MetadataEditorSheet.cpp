/*
 * Builds and drives the metadata editor. The constructor lays out a stacked loading page and form,
 * showEvent starts one background load, and apply() puts the stored texts and keywords on screen,
 * sets m_loaded and switches to the form. After that each field edit goes through edited(), which
 * saves through the shared DraftSaver and reruns refreshDerived(). refreshDerived() recomputes the
 * analysis and the live suggestion, then redraws the suggestion section, warnings and coverage.
 * m_suggestion is the snapshot the panel shows; m_liveSuggestion follows the current texts.
 */
#include "OstrelApp/metadata/MetadataEditorSheet.h"

#include "OstrelApp/design/DialogWindow.h"
#include "OstrelApp/design/FilledBox.h"
#include "OstrelApp/design/Hairline.h"
#include "OstrelApp/design/ScrollArea.h"
#include "OstrelApp/design/SymbolLine.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/metadata/CoverageList.h"
#include "OstrelApp/metadata/DraftSaver.h"
#include "OstrelApp/metadata/MetadataField.h"
#include "OstrelApp/metadata/MetadataPushSheet.h"
#include "OstrelApp/metadata/MetadataStyle.h"
#include "OstrelApp/sheets/ExperimentsSheet.h"
#include "OstrelApp/sheets/SheetHeader.h"
#include "OstrelApp/sheets/SheetParts.h"
#include "OstrelApp/shell/Background.h"
#include "OstrelKit/appstore/Storefronts.h"
#include "OstrelKit/store/Query.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStringList>
#include <QVBoxLayout>

#include <utility>

namespace ostrel::app {

namespace {

// Joins words with comma and space, e.g. {"free","offline"} gives "free, offline"; an empty vector
// gives an empty string.
QString joined(const std::vector<std::string>& words)
{
    QStringList list;
    for (const std::string& word : words)
        list << QString::fromStdString(word);
    return list.join(QStringLiteral(", "));
}

// Footer buttons never become default on focus, so Enter reaches only the button set as default.
QPushButton* footerButton(const QString& text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

} // namespace

MetadataEditorSheet::MetadataEditorSheet(const AppContext& context, std::int64_t appID, std::string storefront,
                                         QWidget* parent)
    : QDialog(parent), m_context(context), m_appID(appID), m_storefront(std::move(storefront)),
      m_saver(std::make_shared<DraftSaver>(context.db))
{
    setObjectName(QStringLiteral("metadataEditor"));
    setUpSheet(this, QStringLiteral("Metadata Draft"));
    // The size is fixed; a long form scrolls inside the stacked page instead.
    setFixedSize(kWidth, kHeight);
    // The default factory captures copies, not the sheet; setExperimentsSheetFactory can replace
    // it, and an empty one makes openExperiments do nothing.
    m_experimentsFactory = [context, appID](QWidget* over) -> QDialog* { return new ExperimentsSheet(context, appID, over); };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The market's flag and name fill the header subtitle.
    const Storefront market = Storefronts::named(m_storefront);
    column->addWidget(
        new SheetHeader(QStringLiteral("square.and.pencil"), Theme::Role::Accent, QStringLiteral("Metadata Draft"),
                        QString::fromStdString(market.flag) + QLatin1Char(' ') + QString::fromStdString(market.name)
                            + QStringLiteral(". Character limits and keyword coverage, live."),
                        this));

    m_content = new QStackedWidget(this);
    m_content->setObjectName(QStringLiteral("content"));
    // Page 0 is the loading page and page 1 the form; apply() switches to index 1 once the data is
    // in.
    auto* loading = makeLoadingPage(m_content);
    m_content->addWidget(loading);
    // buildForm() creates m_title, m_subtitle and m_keywordField, so it must run before the
    // connects below that use them.
    m_content->addWidget(buildForm());
    column->addWidget(m_content, 1);

    column->addWidget(new Hairline(Qt::Horizontal, 0.1, this));

    // The note takes a line of its own: beside three buttons it would have no room at this width.
    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(20, 10, 20, 12);
    footer->setSpacing(8);
    auto* note = new ThemedLabel(QStringLiteral("One draft per market. Saves automatically, stays on this computer."),
                                 uiFont(11), Tint{Theme::Role::Tertiary, 1}, this);
    note->setObjectName(QStringLiteral("footerNote"));
    note->setWordWrap(true);
    footer->addWidget(note);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_experimentsButton = footerButton(QStringLiteral("Experiments\u2026"), "experiments", this);
    m_experimentsButton->setToolTip(QStringLiteral("Every past push, 14 days before against 14 days after"));
    buttons->addWidget(m_experimentsButton);
    m_pushButton = footerButton(QStringLiteral("Push to App Store Connect\u2026"), "push", this);
    // Stays disabled until apply() has loaded the draft; openPush() also checks m_loaded.
    m_pushButton->setEnabled(false);
    buttons->addWidget(m_pushButton);
    m_doneButton = footerButton(QStringLiteral("Done"), "done", this);
    m_doneButton->setDefault(true);
    buttons->addWidget(m_doneButton);
    footer->addLayout(buttons);
    column->addLayout(footer);

    connect(m_experimentsButton, &QPushButton::clicked, this, &MetadataEditorSheet::openExperiments);
    connect(m_pushButton, &QPushButton::clicked, this, &MetadataEditorSheet::openPush);
    // Accepting closes the dialog; writes already handed to the DraftSaver still finish on its
    // worker.
    connect(m_doneButton, &QPushButton::clicked, this, &QDialog::accept);
    for (MetadataField* field : {m_title, m_subtitle, m_keywordField}) {
        connect(field, &MetadataField::edited, this, &MetadataEditorSheet::edited);
        // Submitting any field clicks Done, which accepts the sheet.
        connect(field, &MetadataField::submitted, m_doneButton, &QPushButton::click);
    }
    // Runs before loading with empty texts and m_loaded false: the analysis of empty texts, no
    // live suggestion, and coverage in its empty form.
    refreshDerived();
}

MetadataEditorSheet::~MetadataEditorSheet() = default;

MetadataEditorSheet* MetadataEditorSheet::present(QWidget* parent, const AppContext& context, std::int64_t appID,
                                                  std::string storefront)
{
    // WA_DeleteOnClose frees the sheet when it closes; open() shows it window-modal and returns at
    // once, so the caller gets a pointer to the open sheet.
    auto* sheet = new MetadataEditorSheet(context, appID, std::move(storefront), parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

QWidget* MetadataEditorSheet::buildForm()
{
    auto* scroll = makeScrollArea(m_content);
    scroll->setObjectName(QStringLiteral("form"));
    auto* form = new QWidget(scroll);
    form->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(20, 14, 20, 14);
    column->setSpacing(14);

    m_title = new MetadataField(QStringLiteral("Title"), MetadataLimits::title, std::nullopt, form);
    m_title->setObjectName(QStringLiteral("title"));
    m_subtitle = new MetadataField(QStringLiteral("Subtitle"), MetadataLimits::subtitle, std::nullopt, form);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    m_keywordField = new MetadataField(QStringLiteral("Keyword field"), MetadataLimits::keywordField,
                                       QStringLiteral("Comma-separated, no spaces. Apple ignores them."), form);
    m_keywordField->setObjectName(QStringLiteral("keywordField"));
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
    column->addWidget(m_keywordField);

    // The suggestion section: the panel, else the button, else nothing.
    m_suggestionPanel = static_cast<FilledBox*>(buildSuggestionPanel(form));
    column->addWidget(m_suggestionPanel);
    m_suggestButton = new PlainButton(QStringLiteral("Suggest optimal keyword field"), uiFont(11.5, FontWeight::Medium),
                                      Tint{Theme::Role::Accent, 1}, form);
    m_suggestButton->setObjectName(QStringLiteral("suggest"));
    m_suggestButton->setSymbol(QStringLiteral("wand.and.stars"));
    connect(m_suggestButton, &QAbstractButton::clicked, this, &MetadataEditorSheet::showSuggestion);
    column->addWidget(m_suggestButton, 0, Qt::AlignLeft);

    // The caution box holds both warning lines; refreshWarnings() hides it when neither applies.
    m_warnings = new FilledBox(Tint{Theme::Role::Caution, 0.08}, std::nullopt, form);
    m_warnings->setObjectName(QStringLiteral("warnings"));
    auto* warningLines = new QVBoxLayout(m_warnings);
    warningLines->setContentsMargins(10, 10, 10, 10);
    warningLines->setSpacing(5);
    // Its text is set in refreshWarnings() from the duplicate words.
    m_repeatedWords = new SymbolLine(QStringLiteral("exclamationmark.triangle.fill"), QString(), 11.5,
                                     Theme::Role::Caution, m_warnings);
    m_repeatedWords->setObjectName(QStringLiteral("repeatedWords"));
    m_spacesAfterCommas = new SymbolLine(QStringLiteral("exclamationmark.triangle.fill"),
                                         QStringLiteral("Spaces after commas in the keyword field waste characters."),
                                         11.5, Theme::Role::Caution, m_warnings);
    m_spacesAfterCommas->setObjectName(QStringLiteral("spacesAfterCommas"));
    warningLines->addWidget(m_repeatedWords);
    warningLines->addWidget(m_spacesAfterCommas);
    column->addWidget(m_warnings);

    auto* coverage = new QWidget(form);
    coverage->setObjectName(QStringLiteral("coverage"));
    auto* coverageColumn = new QVBoxLayout(coverage);
    coverageColumn->setContentsMargins(0, 0, 0, 0);
    coverageColumn->setSpacing(6);
    auto* coverageHeader = new QHBoxLayout;
    coverageHeader->addWidget(new ThemedLabel(QStringLiteral("Keyword coverage"), uiFont(12, FontWeight::Semibold),
                                              Tint{Theme::Role::Primary, 1}, coverage));
    coverageHeader->addStretch(1);
    m_coverageCount = new ThemedLabel(QString(), uiFont(11, FontWeight::Regular, FontDesign::Monospaced),
                                      Tint{Theme::Role::Secondary, 1}, coverage);
    m_coverageCount->setObjectName(QStringLiteral("coverageCount"));
    coverageHeader->addWidget(m_coverageCount);
    coverageColumn->addLayout(coverageHeader);
    // CoverageList fixes its own height to its rows, so the form's scroll area scrolls instead of
    // the list.
    m_coverageList = new CoverageList(coverage);
    coverageColumn->addWidget(m_coverageList);
    // Shown instead of the list and count when the analysis has no coverage rows, e.g. with no
    // tracked keywords.
    m_coverageEmpty = new ThemedLabel(QStringLiteral("Track keywords in ")
                                          + QString::fromStdString(Storefronts::named(m_storefront).name)
                                          + QStringLiteral(" to see which ones your metadata covers."),
                                      uiFont(11.5), Tint{Theme::Role::Tertiary, 1}, coverage);
    m_coverageEmpty->setObjectName(QStringLiteral("coverageEmpty"));
    m_coverageEmpty->setWordWrap(true);
    coverageColumn->addWidget(m_coverageEmpty);
    column->addWidget(coverage);

    column->addStretch(1);
    scroll->setWidget(form);
    return scroll;
}

QWidget* MetadataEditorSheet::buildSuggestionPanel(QWidget* parent)
{
    auto* panel = new FilledBox(Tint{Theme::Role::Accent, 0.08}, std::nullopt, parent);
    panel->setObjectName(QStringLiteral("suggestionPanel"));
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(10, 10, 10, 10);
    rows->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->addWidget(new ThemedLabel(QStringLiteral("Suggested field"), uiFont(12, FontWeight::Semibold),
                                      Tint{Theme::Role::Primary, 1}, panel));
    header->addStretch(1);
    m_suggestionCount = new ThemedLabel(QString(), uiFont(11, FontWeight::Regular, FontDesign::Monospaced),
                                        Tint{Theme::Role::Secondary, 1}, panel);
    m_suggestionCount->setObjectName(QStringLiteral("suggestionCount"));
    header->addWidget(m_suggestionCount);
    rows->addLayout(header);

    // Read-only but selectable, so the suggested field can be copied without applying it.
    m_suggestionField = new WrappingText(uiFont(12, FontWeight::Regular, FontDesign::Monospaced), std::nullopt, panel);
    m_suggestionField->setObjectName(QStringLiteral("suggestedField"));
    m_suggestionField->setReadOnly(true);
    m_suggestionField->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    rows->addWidget(m_suggestionField);

    const QFont mono = uiFont(11, FontWeight::Regular, FontDesign::Monospaced);
    m_suggestionAdded = new ThemedLabel(QString(), mono, Tint{Theme::Role::Win, 1}, panel);
    m_suggestionAdded->setObjectName(QStringLiteral("suggestionAdded"));
    m_suggestionAdded->setWordWrap(true);
    rows->addWidget(m_suggestionAdded);
    m_suggestionRemoved = new ThemedLabel(QString(), mono, Tint{Theme::Role::Loss, 1}, panel);
    m_suggestionRemoved->setObjectName(QStringLiteral("suggestionRemoved"));
    m_suggestionRemoved->setWordWrap(true);
    rows->addWidget(m_suggestionRemoved);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(14);
    auto* apply
        = new PlainButton(QStringLiteral("Apply"), uiFont(12, FontWeight::Medium), Tint{Theme::Role::Accent, 1}, panel);
    apply->setObjectName(QStringLiteral("applySuggestion"));
    auto* dismiss = new PlainButton(QStringLiteral("Dismiss"), uiFont(12), Tint{Theme::Role::Secondary, 1}, panel);
    dismiss->setObjectName(QStringLiteral("dismissSuggestion"));
    connect(apply, &QAbstractButton::clicked, this, &MetadataEditorSheet::applySuggestion);
    connect(dismiss, &QAbstractButton::clicked, this, &MetadataEditorSheet::dismissSuggestion);
    actions->addWidget(apply);
    actions->addWidget(dismiss);
    actions->addStretch(1);
    rows->addLayout(actions);
    return panel;
}

MetadataDraft MetadataEditorSheet::draft() const
{
    // Built fresh from the three fields on each call; before apply() the fields are empty, so this
    // is an empty draft for this app and market.
    return MetadataDraft{m_appID, m_storefront, m_title->text().toStdString(), m_subtitle->text().toStdString(),
                         m_keywordField->text().toStdString()};
}

void MetadataEditorSheet::setExperimentsSheetFactory(SheetFactory factory)
{
    m_experimentsFactory = std::move(factory);
}

void MetadataEditorSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // m_loadStarted makes the load run on the first show only; hiding and showing again keeps the
    // texts on screen.
    if (!m_loadStarted) {
        m_loadStarted = true;
        load();
    }
}

void MetadataEditorSheet::load()
{
    // The work lambda copies the database handle, app and market and never touches the sheet; only
    // the completion lambda uses this, to call apply().
    runInBackground(
        this,
        [db = m_context.db, appID = m_appID, storefront = m_storefront] {
            Loaded loaded;
            // Each read has its own try, so a failed draft read still lets the keywords load, and
            // the reverse.
            try {
                loaded.draft = db.read([&](Database& d) { return MetadataDraft::fetchOne(d, appID, storefront); });
            } catch (...) {
                // Starts from empty texts.
            }
            try {
                // BINARY order: by character code, upper case before lower case.
                loaded.keywords = db.read([&](Database& d) {
                    return Query<Keyword>()
                        .filter("appID = ? AND storefront = ?", appID, storefront)
                        .order("text")
                        .fetchAll(d);
                });
            } catch (...) {
                // No keywords: coverage and suggestion show their empty forms.
            }
            return loaded;
        },
        [this](Loaded loaded) { apply(std::move(loaded)); });
}

void MetadataEditorSheet::apply(Loaded loaded)
{
    // The texts go in before the sheet counts as loaded, so putting them on screen stores nothing.
    const MetadataDraft stored = loaded.draft.value_or(MetadataDraft{});
    m_title->setText(QString::fromStdString(stored.title));
    m_subtitle->setText(QString::fromStdString(stored.subtitle));
    m_keywordField->setText(QString::fromStdString(stored.keywordField));
    m_keywords = std::move(loaded.keywords);
    // From here save() writes and refreshDerived() may build a live suggestion.
    m_loaded = true;
    m_content->setCurrentIndex(1);
    m_pushButton->setEnabled(true);
    refreshDerived();
}

void MetadataEditorSheet::edited()
{
    // Save first: save() clears m_suggestion, so refreshDerived() then hides the panel and may
    // show the button again.
    save();
    refreshDerived();
}

void MetadataEditorSheet::save()
{
    if (!m_loaded)
        return;
    // Any edit closes the suggestion panel: its snapshot belongs to the texts before the edit.
    m_suggestion.reset();
    // DraftSaver::save returns at once; the write happens on its worker, the newest draft winning.
    m_saver->save(draft());
}

void MetadataEditorSheet::showSuggestion()
{
    // Without a live suggestion there is nothing to snapshot; the button is hidden in that case
    // too.
    if (!m_liveSuggestion)
        return;
    // The panel shows this copy, not the live one, until an edit clears it through save().
    m_suggestion = m_liveSuggestion;
    refreshSuggestion();
}

void MetadataEditorSheet::applySuggestion()
{
    if (!m_suggestion)
        return;
    const QString field = QString::fromStdString(m_suggestion->field);
    // Replaces the whole keyword field with the suggested one.
    m_keywordField->setText(field);
    // One change of the keyword field: one save, which also closes the panel.
    edited();
}

void MetadataEditorSheet::dismissSuggestion()
{
    // Only the panel closes; m_liveSuggestion is kept, so the suggest button shows again.
    m_suggestion.reset();
    refreshSuggestion();
}

void MetadataEditorSheet::refreshDerived()
{
    // The analysis takes keyword texts only; the suggestion below takes the full Keyword records.
    std::vector<std::string> texts;
    texts.reserve(m_keywords.size());
    for (const Keyword& keyword : m_keywords)
        texts.push_back(keyword.text);
    const MetadataDraft current = draft();
    // m_analysis holds the duplicate words, the spaces-after-commas flag and one coverage row per
    // keyword text, all read by the refreshes below.
    m_analysis = analyzeMetadata(current.title, current.subtitle, current.keywordField, texts);

    m_liveSuggestion.reset();
    // No suggestion before loading, or for a market without tracked keywords.
    if (m_loaded && !m_keywords.empty()) {
        KeywordFieldSuggestion suggestion
            = suggestKeywordField(current.title, current.subtitle, current.keywordField, m_keywords, kSuggestionLimit);
        // The field already holds exactly the suggested words.
        if (!suggestion.added.empty() || !suggestion.removed.empty())
            m_liveSuggestion = std::move(suggestion);
    }

    refreshSuggestion();
    refreshWarnings();
    refreshCoverage();
}

void MetadataEditorSheet::refreshSuggestion()
{
    m_suggestionPanel->setVisible(m_suggestion.has_value());
    m_suggestButton->setVisible(!m_suggestion && m_liveSuggestion);
    // With the panel hidden its labels keep their last texts; they are refilled before it shows
    // again.
    if (!m_suggestion)
        return;
    const KeywordFieldSuggestion& s = *m_suggestion;
    // A suggested field of 42 characters shows "42/" followed by the keyword field limit, counted
    // with MetadataLimits::length.
    m_suggestionCount->setText(
        QStringLiteral("%1/%2").arg(MetadataLimits::length(s.field)).arg(MetadataLimits::keywordField));
    // An empty suggested field shows an em dash instead of a blank box.
    m_suggestionField->setPlainText(s.field.empty() ? QStringLiteral("\u2014") : QString::fromStdString(s.field));
    m_suggestionAdded->setText(QStringLiteral("+ ") + joined(s.added));
    // Each line hides when its list is empty, so a suggestion that only removes words shows just
    // the "- " line.
    m_suggestionAdded->setVisible(!s.added.empty());
    m_suggestionRemoved->setText(QStringLiteral("- ") + joined(s.removed));
    m_suggestionRemoved->setVisible(!s.removed.empty());
}

void MetadataEditorSheet::refreshWarnings()
{
    const bool repeated = !m_analysis.duplicateWords.empty();
    const bool spaces = m_analysis.keywordFieldHasSpacesAfterCommas;
    m_repeatedWords->setText(QStringLiteral("Repeated words waste characters: ") + joined(m_analysis.duplicateWords));
    m_repeatedWords->setVisible(repeated);
    m_spacesAfterCommas->setVisible(spaces);
    // The box shows if either warning applies; e.g. only spaces after commas shows the box with
    // just that line.
    m_warnings->setVisible(repeated || spaces);
}

void MetadataEditorSheet::refreshCoverage()
{
    const auto& coverage = m_analysis.coverage;
    const std::size_t covered = m_analysis.coveredCount();
    m_coverageCount->setVisible(!coverage.empty());
    // E.g. 3 of 5 covered stays Secondary while 5 of 5 turns Win; the empty check keeps "0 of 0"
    // from counting as all covered.
    m_coverageCount->setText(QStringLiteral("%1 of %2 covered").arg(covered).arg(coverage.size()));
    m_coverageCount->setTint(
        Tint{!coverage.empty() && covered == coverage.size() ? Theme::Role::Win : Theme::Role::Secondary, 1});
    // With the same row count setEntries reports only the changed rows, so typing repaints rows
    // instead of resetting the list.
    m_coverageList->model()->setEntries(coverage);
    m_coverageList->setVisible(!coverage.empty());
    m_coverageEmpty->setVisible(coverage.empty());
}

void MetadataEditorSheet::openPush()
{
    // m_push is a QPointer, cleared when the sheet deletes itself on close, so only one push sheet
    // is open at a time.
    if (!m_loaded || m_push)
        return;
    // The texts on screen, whether or not their write has finished.
    auto* sheet = new MetadataPushSheet(m_context, m_appID, m_storefront, draft(), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &MetadataPushSheet::settingsRequested, this, &MetadataEditorSheet::settingsRequested);
    m_push = sheet;
    sheet->open();
}

void MetadataEditorSheet::openExperiments()
{
    // The same one-at-a-time guard as openPush; nothing opens without a factory.
    if (m_experiments || !m_experimentsFactory)
        return;
    QDialog* sheet = m_experimentsFactory(this);
    // A factory may return null; then the button does nothing.
    if (!sheet)
        return;
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_experiments = sheet;
    sheet->open();
}

} // namespace ostrel::app
