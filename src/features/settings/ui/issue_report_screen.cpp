/*
 * Shows the problem report form and sends what it holds. _report collects the category, device
 * details and screenshot path as the user works, while the description and the diagnostics switch
 * are read from their widgets only when submit() runs. The constructor builds the form from top to
 * bottom, then fills in the device details and applies the theme. pickScreenshot() and submit()
 * are coroutines started by button clicks, and both check after their wait that the screen still
 * exists. Object names given to the widgets are the selectors of the style sheet in applyLook().
 */
#include "features/settings/ui/issue_report_screen.h"

#include "core/async/launch.h"
#include "platform/files/file_picker.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_switch.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"
#include "widgets/form_page_parts.h"
#include "widgets/progress_ring.h"
#include "widgets/shell_glyphs.h"
#include "widgets/snackbar_helper.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Counted on the trimmed text. The error message in submit() spells the number out, so both have
// to change together.
constexpr int kMinimumDescription = 10;
// Shown until a file is chosen, and again after it is removed.
const QString kNoScreenshot = QStringLiteral("You choose what to share — nothing is captured automatically.");

} // namespace

IssueReportScreen::IssueReportScreen(Deps deps, IssueReportSource, QWidget *parent) : QWidget(parent), _deps(std::move(deps))
{
    setObjectName(QStringLiteral("IssueReportScreen"));
    // Without this attribute a plain QWidget subclass does not paint the background its style
    // sheet gives it.
    setAttribute(Qt::WA_StyledBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const VerticalScroll scroll = makeVerticalScroll(this);
    QWidget *content = scroll.content;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(12);

    auto *intro = new QLabel(QStringLiteral("Tell us what went wrong. We never include your messages unless you describe them below."), content);
    // "muted", like the other object names here, is matched by a rule in applyLook(); a name
    // changed in one place only loses its look.
    intro->setObjectName(QStringLiteral("muted"));
    intro->setWordWrap(true);
    column->addWidget(intro);
    auto *heading = new QLabel(QStringLiteral("What happened?"), content);
    heading->setObjectName(QStringLiteral("heading"));
    column->addWidget(heading);
    auto *choices = new QHBoxLayout;
    _categories = new QButtonGroup(this);
    // The first pair spells out its type because the list's element type is deduced from it; the
    // bare braces after it could not supply one. The second text of each pair is the value that is
    // sent.
    for (const auto &[label, value] : {std::pair{"Bug", "bug"}, {"Crash", "crash"}, {"Other", "other"}}) {
        auto *option = new QRadioButton(QString::fromLatin1(label), content);
        option->setProperty("category", QString::fromLatin1(value));
        // Checks the option equal to the report's default, "bug", so that form and report agree
        // before the first click.
        option->setChecked(QLatin1String(value) == _report.category);
        _categories->addButton(option);
        choices->addWidget(option);
    }
    choices->addStretch();
    // buttonClicked is emitted for a click, not for setChecked(), so the line above does not run
    // this.
    connect(_categories, &QButtonGroup::buttonClicked, this, [this](QAbstractButton *b) { _report.category = b->property("category").toString(); });
    column->addLayout(choices);

    auto *descriptionLabel = new QLabel(QStringLiteral("Description"), content);
    descriptionLabel->setObjectName(QStringLiteral("fieldLabel"));
    column->addWidget(descriptionLabel);
    _description = new QPlainTextEdit(content);
    _description->setPlaceholderText(QStringLiteral("What were you doing? What did you expect?"));
    _description->setAccessibleName(QStringLiteral("Description"));
    // Tab moves on to the next control instead of typing a tab character into the text.
    _description->setTabChangesFocus(true);
    // The height follows the font: a line spacing of 20 gives 5 × 20 + 26 = 126 pixels.
    _description->setFixedHeight(5 * _description->fontMetrics().lineSpacing() + 26);
    column->addWidget(_description);
    auto *underField = new QHBoxLayout;
    _descriptionError = new QLabel(content);
    _descriptionError->setObjectName(QStringLiteral("error"));
    _descriptionError->hide();
    _counter = new QLabel(QStringLiteral("0/%1").arg(kDescriptionLimit), content);
    _counter->setObjectName(QStringLiteral("muted"));
    underField->addWidget(_descriptionError, 1);
    underField->addWidget(_counter);
    column->addLayout(underField);
    // Runs after every edit. A paste that goes over the limit is cut at the end of the text, and
    // the counter then shows the length after the cut.
    connect(_description, &QPlainTextEdit::textChanged, this, [this] {
        QString text = _description->toPlainText();
        if (text.size() > kDescriptionLimit) {
            text.truncate(kDescriptionLimit);
            // setPlainText() would emit textChanged again and re-enter this handler.
            const QSignalBlocker quiet(_description);
            _description->setPlainText(text);
            // setPlainText() puts the cursor at the start, where further typing would land before
            // the text.
            _description->moveCursor(QTextCursor::End);
        }
        _counter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(kDescriptionLimit));
    });

    auto *infoCard = new QFrame(content);
    infoCard->setObjectName(QStringLiteral("infoCard"));
    auto *infoLayout = new QVBoxLayout(infoCard);
    infoLayout->setContentsMargins(14, 12, 14, 12);
    infoLayout->setSpacing(4);
    auto *infoHeading = new QLabel(QStringLiteral("Included automatically"), infoCard);
    infoHeading->setObjectName(QStringLiteral("heading"));
    infoLayout->addWidget(infoHeading);
    _info = new QLabel(infoCard);
    _info->setObjectName(QStringLiteral("muted"));
    infoLayout->addWidget(_info);
    auto *footer = new QLabel(QStringLiteral("No chat messages or media are attached unless you add them below."), infoCard);
    footer->setObjectName(QStringLiteral("brandNote"));
    footer->setWordWrap(true);
    infoLayout->addWidget(footer);
    column->addWidget(infoCard);

    // The subtitle is made by the caller, because the screenshot row has to keep a pointer to its
    // own for later changes. The returned layout has no parent until addLayout() takes it.
    const auto row = [content](const QString &title, QLabel *subtitle, QWidget *control) {
        auto *line = new QHBoxLayout;
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *label = new QLabel(title, content);
        label->setObjectName(QStringLiteral("rowTitle"));
        texts->addWidget(label);
        texts->addWidget(subtitle);
        line->addLayout(texts, 1);
        line->addWidget(control);
        return line;
    };
    auto *diagnosticsNote = new QLabel(QStringLiteral("Connectivity and locale — no message content."), content);
    diagnosticsNote->setObjectName(QStringLiteral("muted"));
    // Nothing is connected to the switch: submit() reads its state at the moment of sending.
    _diagnostics = new DesktopSwitch(content);
    column->addLayout(row(QStringLiteral("Include diagnostic details"), diagnosticsNote, _diagnostics));
    _screenshotSubtitle = new QLabel(kNoScreenshot, content);
    _screenshotSubtitle->setObjectName(QStringLiteral("muted"));
    _screenshotSubtitle->setWordWrap(true);
    auto *pick = new QPushButton(content);
    pick->setObjectName(QStringLiteral("pickButton"));
    pick->setAccessibleName(QStringLiteral("Choose a screenshot"));
    pick->setCursor(Qt::PointingHandCursor);
    pick->setIcon(QIcon(ShellGlyphs::pixmap(ShellGlyph::story, 22, DesktopTheme::current().primary, devicePixelRatioF())));
    // A click handler cannot wait for a coroutine itself, so the task is handed to launchGuarded()
    // with a name for it.
    connect(pick, &QPushButton::clicked, this, [this] { launchGuarded(pickScreenshot(), QStringLiteral("Issue report screenshot")); });
    column->addLayout(row(QStringLiteral("Attach a screenshot (optional)"), _screenshotSubtitle, pick));
    _removeScreenshot = new QPushButton(QStringLiteral("Remove screenshot"), content);
    _removeScreenshot->setObjectName(QStringLiteral("textButton"));
    _removeScreenshot->setCursor(Qt::PointingHandCursor);
    // Forgets only the path; the file itself is not touched.
    connect(_removeScreenshot, &QPushButton::clicked, this, [this] {
        _report.screenshotPath.reset();
        showScreenshot();
    });
    column->addWidget(_removeScreenshot, 0, Qt::AlignLeft);
    _send = new QPushButton(QStringLiteral("Send report"), content);
    _send->setObjectName(QStringLiteral("sendButton"));
    _send->setCursor(Qt::PointingHandCursor);
    _send->setFixedHeight(44);
    // A child of the button, so it is drawn on top of it. setSubmitting() places and shows it.
    _sendProgress = new ProgressRing(20, _send);
    _sendProgress->hide();
    connect(_send, &QPushButton::clicked, this, [this] { launchGuarded(submit(), QStringLiteral("Issue report")); });
    column->addWidget(_send);
    column->addStretch();
    outer->addWidget(scroll.area);

    // The details of this computer are at hand at once.
    fillDeviceDetails(_report, _deps.appVersion);
    // Has to follow fillDeviceDetails(), or the lines would show the "—" placeholders.
    showInfo();
    // Also hides "Remove screenshot", as no path is set yet.
    showScreenshot();
    connect(&_deps.theme, &DesktopTheme::changed, this, &IssueReportScreen::applyLook);
    // The connection above only covers later theme changes, so the first look is applied by hand.
    applyLook();
}

QStringList IssueReportScreen::infoLines() const
{
    // Taken from the label, so the result is exactly what the user sees, one entry per line.
    return _info->text().split(u'\n');
}

void IssueReportScreen::showInfo()
{
    QStringList lines{QStringLiteral("App version: ") + _report.appVersion, QStringLiteral("Device: ") + _report.deviceModel,
                      QStringLiteral("OS: ") + _report.osVersion};
    // The fourth line appears only for a report that names a screen.
    if (_report.screenName)
        lines << QStringLiteral("Screen: ") + *_report.screenName;
    _info->setText(lines.join(u'\n'));
}

QString IssueReportScreen::screenshotLine() const
{
    return _screenshotSubtitle->text();
}

void IssueReportScreen::showScreenshot()
{
    // Only the file name is shown: "/tmp/shots/a.png" reads "a.png". The full path stays in
    // _report for sending.
    _screenshotSubtitle->setText(_report.screenshotPath ? QFileInfo(*_report.screenshotPath).fileName() : kNoScreenshot);
    _removeScreenshot->setVisible(_report.screenshotPath.has_value());
}

// Clicks the button instead of checking it, because only a click reaches the handler that updates
// _report.category. A category that no button carries changes nothing.
void IssueReportScreen::setCategory(const QString &category)
{
    for (QAbstractButton *b : _categories->buttons())
        if (b->property("category").toString() == category)
            b->click();
}

QCoro::Task<> IssueReportScreen::pickScreenshot()
{
    // The screen can be closed while the file picker is open; this pointer then becomes null.
    QPointer<IssueReportScreen> self(this);
    // Built before the co_await: g++ 12 mishandles temporaries inside a co_await expression.
    const QStringList images{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("gif"), QStringLiteral("webp"),
                             QStringLiteral("bmp")};
    QCoro::Task<QStringList> picking = _deps.filePicker.pickFiles(this, QStringLiteral("Choose a screenshot"), images, QString());
    const QStringList files = co_await std::move(picking);
    // An empty list means nothing was picked, and a screenshot chosen earlier stays in place.
    if (!self || files.isEmpty())
        co_return;
    // The picker returns a list, but a report carries one screenshot, so the first file counts.
    _report.screenshotPath = files.first();
    showScreenshot();
}

// Switches the flag and the button together, so that the guard in submit() and what the user sees
// cannot drift apart.
void IssueReportScreen::setSubmitting(bool submitting)
{
    _submitting = submitting;
    _send->setEnabled(!submitting);
    _send->setText(submitting ? QString() : QStringLiteral("Send report"));
    // The button is as wide as the form, so the ring is centred anew each time before it is shown.
    _sendProgress->move((_send->width() - _sendProgress->width()) / 2, (_send->height() - _sendProgress->height()) / 2);
    _sendProgress->setVisible(submitting);
}

QCoro::Task<> IssueReportScreen::submit()
{
    if (_submitting)
        co_return;
    // Spaces and line breaks at the ends do not count: "  crash  " has 5 characters left and is
    // refused.
    const QString description = _description->toPlainText().trimmed();
    const bool tooShort = description.size() < kMinimumDescription;
    // Runs for a valid text as well, which clears the message of an earlier attempt.
    _descriptionError->setText(tooShort ? QStringLiteral("Please add at least 10 characters") : QString());
    _descriptionError->setVisible(tooShort);
    if (tooShort)
        co_return;
    QPointer<IssueReportScreen> self(this);
    IssueReportRepository &repository = _deps.repository;
    // A copy, so a category or screenshot changed during sending does not alter this report. The
    // description goes into the copy only; a new attempt reads the field again.
    IssueReport report = _report;
    report.description = description;
    // Gathered now and not when the screen opens, so the connectivity is that of the moment of
    // sending.
    report.diagnostics = _diagnostics->isChecked() ? std::optional<QJsonObject>(issueDiagnostics()) : std::nullopt;
    setSubmitting(true);
    bool sent = true;
    try {
        co_await repository.submit(report);
    } catch (...) {
        // Every kind of failure ends in the same message; the error's own text is not shown.
        sent = false;
    }
    // Everything below uses members, which are gone if the screen was closed during the wait.
    if (!self)
        co_return;
    // Comes before the outcome is looked at, so after a failure the button works again, with text
    // and choices still in place.
    setSubmitting(false);
    if (!sent) {
        SnackbarHelper::showError(this, QStringLiteral("Could not send report. Please try again."));
        co_return;
    }
    // Shown on the window, because the screen itself is about to go with its modal.
    SnackbarHelper::showSuccess(window(), QStringLiteral("Thanks — your report was sent to our team."));
    // Without an enclosing modal there is nothing to close, and the screen stays open.
    if (CentredModal *modal = CentredModal::enclosing(this))
        modal->dismiss();
}

void IssueReportScreen::applyLook()
{
    const ThemeData &theme = DesktopTheme::current();
    const bool dark = DesktopTheme::isDark();
    // All six values go in through one arg() call, so a place such as %2 may appear several times
    // and in any order. Colours are written as #AARRGGBB: the disabled button's 99 is 153 of 255,
    // the same green at 60 percent.
    setStyleSheet(QStringLiteral("#IssueReportScreen { background: %1; }"
                                 "QLabel, QRadioButton { font-family: '%6'; color: %2; }"
                                 "#scroll.area, #content { background: transparent; }"
                                 "#muted { color: %3; font-size: 13px; }"
                                 "#heading { font-size: 15px; font-weight: 600; }"
                                 "#fieldLabel { color: %3; font-size: 13px; }"
                                 "#rowTitle { font-size: 15px; }"
                                 "#error { color: #ffe53935; font-size: 13px; }"
                                 "#brandNote { color: #ff008069; font-size: 13px; }"
                                 "#infoCard { background: %4; border-radius: 10px; }"
                                 "QPlainTextEdit { border: 1px solid %5; border-radius: 8px; padding: 8px 10px; font-size: 15px; color: %2;"
                                 " background: transparent; }"
                                 "#pickButton { background: transparent; border: none; padding: 6px; }"
                                 "#textButton { color: #ff008069; background: transparent; border: none; font-size: 14px; padding: 4px 0; }"
                                 "#sendButton { background: #ff008069; color: white; border: none; border-radius: 8px; font-size: 15px;"
                                 " font-weight: 600; }"
                                 "#sendButton:disabled { background: #99008069; }")
                      .arg(dark ? QStringLiteral("#ff111b21") : QStringLiteral("#ffffffff"), theme.scheme.onSurface.name(QColor::HexArgb),
                           theme.colors.secondaryText.name(QColor::HexArgb), dark ? QStringLiteral("#ff202c33") : QStringLiteral("#fff0f2f5"),
                           theme.scheme.outline.name(QColor::HexArgb), DesktopTypography::fontFamily()));
}

// The dependencies are taken by value and moved into the screen. The screen starts without a
// parent and is passed to the modal helper, and this task ends when the helper's task does.
QCoro::Task<> openIssueReportFromSettings(QWidget *context, IssueReportScreen::Deps deps)
{
    auto *screen = new IssueReportScreen(std::move(deps), IssueReportSource::settings);
    co_await showSettingsDetailModal(context, screen, QStringLiteral("Report a problem"), 560);
}
