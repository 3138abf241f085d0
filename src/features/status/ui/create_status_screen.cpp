/*
 * Lets the user compose a status, either text on a coloured card or a photo or video with a
 * caption, choose its audience and the people to mention, and post it. The members hold the state;
 * the setters change it and call sync, which redraws the widgets from it. The constructor starts
 * loading the upload limits and the audience preset, and the screen works with its starting values
 * until they arrive. Picked media passes through takeMedia, for videos also through the length
 * check, to setMedia. The widget can be destroyed during a co_await, and a QPointer tells whether
 * it is still there.
 */
#include "features/status/ui/create_status_screen.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/logging/log_categories.h"
#include "platform/files/file_picker.h"
#include "services/video_compression_service.h"
#include "widgets/centred_modal.h"
#include "widgets/snackbar_helper.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// These endings decide whether takeMedia treats a file as video or photo. They must be lower case
// and include the dot, because only the path is lowered before comparing.
const QStringList kComposerVideoEndings{".mp4", ".mov", ".avi", ".mkv", ".webm", ".m4v"};
const QStringList kComposerImageEndings{".jpg", ".jpeg", ".png", ".gif", ".webp", ".bmp", ".heic", ".heif"};

// Looks at the name alone, not the content: "IMG_1.HEIC" is lowered and matches ".heic". The
// stored path keeps its own case.
bool composerEndsWithAny(const QString &path, const QStringList &endings)
{
    const QString lower = path.toLower();
    return std::any_of(endings.cbegin(), endings.cend(), [&lower](const QString &e) { return lower.endsWith(e); });
}

// Uses the same conversion as the colour sent with a text status, so card, swatches and post
// agree.
QString composerColourCss(QRgb colour)
{
    return statusColourText(colour);
}

// The composer's colours in each theme; the text card's own colours come from the status.
struct StatusComposerStyle {
    // The function of() fills these by position, so the order of the first six fields must match
    // its brace lists. A field inserted between them would shift the colours silently.
    QString background;
    QString ink;
    QString mutedInk;
    QString field;       // the caption field
    QString fieldBorder;
    QString mediaBox;    // the preview box behind a photo or video
    // Not named in of(), so both themes keep this default. A new field with a default belongs
    // after the first six.
    QString accent = QStringLiteral("#00a884");

    static StatusComposerStyle of(bool dark)
    {
        if (dark)
            return {QStringLiteral("#111b21"), QStringLiteral("#e9edef"), QStringLiteral("#8696a0"), QStringLiteral("#202c33"),
                    QStringLiteral("#3b4a54"), QStringLiteral("#2a3942")};
        return {QStringLiteral("#ffffff"), QStringLiteral("#111b21"), QStringLiteral("#667781"), QStringLiteral("#ffffff"),
                QStringLiteral("#c0c0c0"), QStringLiteral("#e0e0e0")};
    }
};

} // namespace

// Builds the widgets once; what depends on state is left to sync. The widgets made in the
// initializer list have no parent yet and get one when they are added to a layout. The page form
// has a title bar with privacy, mention and share buttons, while the modal form has just a share
// button in a footer. The text field serves as both status text and caption.
CreateStatusScreen::CreateStatusScreen(Deps deps, bool shownInModal, bool dark, QWidget *parent)
    : QWidget(parent), _deps(std::move(deps)), _modal(shownInModal), _dark(dark), _text(new QPlainTextEdit), _preview(new QWidget),
      _mediaLabel(new QLabel), _swatches(new QWidget), _audienceRow(new QPushButton), _pickMedia(new QPushButton),
      _willNotify(new QLabel), _share(new QPushButton)
{
    setObjectName(QStringLiteral("CreateStatusScreen"));
    const StatusComposerStyle style = StatusComposerStyle::of(dark);
    // The page form's title bar and the body share the screen's background; the buttons that
    // would otherwise take the platform's light look follow the theme.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#CreateStatusScreen, QWidget#CreateStatusBody{background:%1;} QLabel{color:%2;}"
                                 "QToolButton{color:%2;background:transparent;border:none;font-size:18px;padding:4px;}"
                                 "QToolButton:disabled{color:%3;}"
                                 "QPushButton#StatusPickMedia{color:%4;background:transparent;border:1px solid %4;border-radius:8px;"
                                 "padding:10px;font-weight:600;}"
                                 "QPushButton#StatusPickMedia:disabled{color:%3;border-color:%3;}")
                      .arg(style.background, style.ink, style.mutedInk, style.accent));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The modal form skips this block, so it creates no mention button; sync tests _mention for
    // that reason.
    if (!_modal) {
        auto *titleBar = new QWidget(this);
        auto *bar = new QHBoxLayout(titleBar);
        bar->setContentsMargins(16, 8, 16, 8);
        auto *title = new QLabel(QStringLiteral("Create Status"), titleBar);
        title->setStyleSheet(QStringLiteral("font-size:18px;font-weight:600;"));
        bar->addWidget(title);
        bar->addStretch();
        auto *privacy = new QToolButton(titleBar);
        privacy->setObjectName(QStringLiteral("StatusPrivacyAction"));
        privacy->setText(QStringLiteral("🔒"));
        privacy->setToolTip(QStringLiteral("Who can see your status"));
        _mention = new QToolButton(titleBar);
        _mention->setObjectName(QStringLiteral("StatusMentionAction"));
        _mention->setToolTip(QStringLiteral("Mention people in this status"));
        bar->addWidget(privacy);
        bar->addWidget(_mention);
        // The same button goes here or into the modal's footer, which lets one connection further
        // down serve both forms.
        bar->addWidget(_share);
        _share->setText(QStringLiteral("Share"));
        _share->setFlat(true);
        _share->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:transparent;border:none;font-weight:600;padding:6px 10px;}"
                                             "QPushButton:disabled{color:%2;}")
                                  .arg(style.accent, style.mutedInk));
        outer->addWidget(titleBar);
        connect(privacy, &QToolButton::clicked, this, &CreateStatusScreen::openAudienceEditor);
        connect(_mention, &QToolButton::clicked, this, &CreateStatusScreen::pickMentionTargets);
    }
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the width it is given; only its height scrolls.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it.
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("CreateStatusBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    // The preview: the coloured card with the text field, or the chosen media.
    _preview->setObjectName(QStringLiteral("StatusPreview"));
    // The height is the same for card and media, so the rows below do not move when media is
    // chosen. The margins leave 252 pixels inside.
    _preview->setFixedHeight(300);
    auto *previewLayout = new QVBoxLayout(_preview);
    previewLayout->setContentsMargins(24, 24, 24, 24);
    _text->setObjectName(QStringLiteral("StatusText"));
    _text->setPlaceholderText(QStringLiteral("Type a status..."));
    _text->setFrameShape(QFrame::NoFrame);
    _mediaLabel->setAlignment(Qt::AlignCenter);
    // Label and text field both stay in this layout for good. In text mode sync hides the label,
    // and with media the field moves under it as the caption, keeping what was typed.
    previewLayout->addWidget(_mediaLabel);
    previewLayout->addWidget(_text);
    column->addWidget(_preview);
    column->addSpacing(24);
    _audienceRow->setObjectName(QStringLiteral("StatusAudienceRow"));
    _audienceRow->setFlat(true);
    _audienceRow->setStyleSheet(QStringLiteral("QPushButton{text-align:left;padding:8px;color:%1;background:transparent;border:none;}").arg(style.ink));
    column->addWidget(_audienceRow);
    column->addSpacing(8);
    auto *swatchRow = new QHBoxLayout(_swatches);
    swatchRow->setContentsMargins(0, 0, 0, 0);
    swatchRow->setSpacing(12);
    for (int i = 0; i < static_cast<int>(kStatusBackgroundColours.size()); ++i) {
        auto *swatch = new QToolButton(_swatches);
        swatch->setObjectName(QStringLiteral("StatusSwatch%1").arg(i));
        swatch->setFixedSize(36, 36);
        swatch->setCursor(Qt::PointingHandCursor);
        // The index is captured by value, since the loop variable is gone by the time of a click.
        // It serves as the colour's index and as the button's place in _swatchButtons, so both
        // lists must keep the same order.
        connect(swatch, &QToolButton::clicked, this, [this, i] { selectColour(i); });
        swatchRow->addWidget(swatch);
        _swatchButtons.append(swatch);
    }
    swatchRow->addStretch();
    column->addWidget(_swatches);
    column->addSpacing(24);
    _pickMedia->setObjectName(QStringLiteral("StatusPickMedia"));
    column->addWidget(_pickMedia);
    column->addSpacing(12);
    _willNotify->setObjectName(QStringLiteral("StatusWillNotify"));
    column->addWidget(_willNotify);
    column->addStretch();
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    // The counterpart of the title bar. The footer is added to the outer layout, not to the
    // scrolled body, so the button stays in view while the body scrolls.
    if (_modal) {
        _share->setText(QStringLiteral("Share status"));
        _share->setMinimumHeight(44);
        _share->setStyleSheet(QStringLiteral("QPushButton{background:#00a884;color:white;border:none;border-radius:8px;font-weight:600;}"
                                             "QPushButton:disabled{background:#7fd3c1;}"));
        auto *footer = new QHBoxLayout;
        footer->setContentsMargins(16, 0, 16, 16);
        footer->addWidget(_share);
        outer->addLayout(footer);
    }
    _share->setObjectName(QStringLiteral("StatusShare"));
    connect(_share, &QPushButton::clicked, this, &CreateStatusScreen::share);
    connect(_audienceRow, &QPushButton::clicked, this, &CreateStatusScreen::openAudienceEditor);
    connect(_pickMedia, &QPushButton::clicked, this, &CreateStatusScreen::pickMedia);
    connect(_text, &QPlainTextEdit::textChanged, this, [this] {
        // A text status holds at most 700 characters; a caption has no limit.
        if (!_media && _text->toPlainText().size() > kStatusTextLimit) {
            // Without the blocker setPlainText would emit textChanged and enter this handler
            // again. The sync below still runs once for the shortened text.
            const QSignalBlocker quiet(_text);
            // The whole text is counted, outer spaces included, in UTF-16 units: of 705 pasted
            // units the first 700 stay.
            _text->setPlainText(_text->toPlainText().left(kStatusTextLimit));
            // Replacing the text puts the cursor at the start, so further typing would land in
            // front of the text.
            _text->moveCursor(QTextCursor::End);
        }
        sync();
    });
    // The first call gives the widgets their texts, colours and visibility. It comes before the
    // loads, whose answers may arrive much later or not at all.
    sync();
    launchGuarded(loadUploadLimits(), QStringLiteral("Status upload limits"));
    launchGuarded(loadPreset(), QStringLiteral("Status audience preset"));
}

CreateStatusScreen::~CreateStatusScreen() = default;

// Shows the composer in a dialog and gives true only after a post. Closing it in another way
// yields no value, which becomes false.
QCoro::Task<bool> CreateStatusScreen::showModal(QWidget *context, Deps deps, bool dark)
{
    auto *screen = new CreateStatusScreen(std::move(deps), true, dark);
    // The enclosing dialog is looked up when the signal fires, because the screen is put into one
    // only by the call below. With the screen as context, the connection ends when the screen
    // does.
    connect(screen, &CreateStatusScreen::posted, screen, [screen] {
        if (CentredModal *modal = CentredModal::enclosing(screen))
            modal->finishWith(true);
    });
    const std::optional<bool> result = co_await showDesktopCenterModal<bool>(context, QStringLiteral("Create status"), screen, 640, 0.88);
    co_return result.value_or(false);
}

QString CreateStatusScreen::audienceSummary() const
{
    return StatusAudienceRules::summary(_audience);
}

// Counts the trimmed text, as runShare does for the size it sends, so the card previews the posted
// size. 350 units give 30, and outer spaces do not shrink the text.
double CreateStatusScreen::previewFontSize() const
{
    return statusTextFontSizeForLength(_text->toPlainText().trimmed().size());
}

void CreateStatusScreen::selectColour(int index)
{
    // An index out of range picks the nearest end, so the lookups with at() in sync and runShare
    // stay within the list.
    _colour = std::clamp(index, 0, static_cast<int>(kStatusBackgroundColours.size()) - 1);
    sync();
}

// Redraws from the current state and may be called at any time, so each change of a member it
// reads must be followed by a call. It must not change the content of _text, because textChanged
// leads back here.
void CreateStatusScreen::sync()
{
    const bool textMode = !_media;
    const QString colour = composerColourCss(kStatusBackgroundColours.at(static_cast<size_t>(_colour)));
    const StatusComposerStyle style = StatusComposerStyle::of(_dark);
    _preview->setStyleSheet(QStringLiteral("QWidget#StatusPreview{background:%1;border-radius:12px;}").arg(textMode ? colour : style.mediaBox));
    if (textMode) {
        // The style is rebuilt on every edit because the font size depends on the text's length.
        _text->setStyleSheet(QStringLiteral("QPlainTextEdit{background:transparent;color:white;font-weight:700;font-size:%1px;}")
                                 .arg(qRound(previewFontSize())));
        _text->setPlaceholderText(QStringLiteral("Type a status..."));
        _mediaLabel->hide();
    } else {
        _text->setStyleSheet(QStringLiteral("QPlainTextEdit{background:%1;color:%2;border:1px solid %3;border-radius:12px;font-size:14px;padding:4px;}")
                                 .arg(style.field, style.ink, style.fieldBorder));
        _text->setPlaceholderText(QStringLiteral("Add a caption..."));
        // Set only for captions and not lifted again. No method here clears _media, so the
        // composer stays in caption mode once media is chosen.
        _text->setMaximumHeight(80);
        _mediaLabel->show();
        if (_mediaIsVideo) {
            // A label shows either a pixmap or a text and the later call wins, so both branches
            // clear the unwanted kind first and set the wanted one last.
            _mediaLabel->setPixmap({});
            _mediaLabel->setText(QStringLiteral("🎥"));
            _mediaLabel->setStyleSheet(QStringLiteral("font-size:64px;"));
        } else {
            // A picture that cannot be read gives a null pixmap and an empty box, without an error
            // message. Scaling by expanding covers 520 by 190 instead of fitting inside it: 1000
            // by 1000 becomes 520 by 520.
            const QPixmap picture(*_media);
            _mediaLabel->setText({});
            _mediaLabel->setPixmap(picture.isNull() ? QPixmap() : picture.scaled(QSize(520, 190), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
        }
    }
    for (int i = 0; i < _swatchButtons.size(); ++i)
        _swatchButtons.at(i)->setStyleSheet(QStringLiteral("QToolButton{background:%1;border-radius:18px;border:3px solid %2;}")
                                                .arg(composerColourCss(kStatusBackgroundColours.at(static_cast<size_t>(i))),
                                                     i == _colour ? QStringLiteral("white") : QStringLiteral("transparent")));
    // The background colour is sent only with a text status, so there is nothing to choose once
    // media is set.
    _swatches->setVisible(textMode);
    _audienceRow->setText(QStringLiteral("🔒  Audience\n      ") + audienceSummary());
    _audienceRow->setEnabled(!_posting);
    _pickMedia->setText(_media ? QStringLiteral("Change Media") : QStringLiteral("Add Photo/Video"));
    QStringList names;
    for (const StatusMentionTarget &target : _targets)
        names.append(target.name);
    // With no targets the row is hidden, so the bare "Will notify: " set below is not seen.
    _willNotify->setVisible(!_targets.isEmpty());
    _willNotify->setText(QStringLiteral("Will notify: ") + names.join(QStringLiteral(", ")));
    _share->setEnabled(!_posting);
    // Null in the modal form. The number of chosen people follows the sign, as in "@ 3".
    if (_mention) {
        _mention->setText(_targets.isEmpty() ? QStringLiteral("@") : QStringLiteral("@ %1").arg(_targets.size()));
        _mention->setEnabled(!_posting);
    }
}

// Fetches the limits that checkVideoAndTrim reads. An answer that comes late counts for later
// checks only; a video already accepted is not checked again.
QCoro::Task<> CreateStatusScreen::loadUploadLimits()
{
    if (!_deps.uploadLimits)
        co_return;
    QPointer<CreateStatusScreen> self(this);
    try {
        const QJsonValue body = co_await _deps.uploadLimits();
        if (self)
            self->_limits = parseUploadLimitsPayload(body);
    } catch (...) {
        // The default limits stay.
    }
}

// Replaces the starting audience with the user's saved one. Without a repository, or after a
// failure, the starting audience remains in use.
QCoro::Task<> CreateStatusScreen::loadPreset()
{
    if (!_deps.repository)
        co_return;
    QPointer<CreateStatusScreen> self(this);
    try {
        const QJsonObject preset = co_await _deps.repository->getStatusPrivacySettings();
        // A preset that arrives after the user chose must not widen (or change) that choice.
        if (!self || self->_audienceTouched)
            co_return;
        // Written directly instead of through setAudience, which would mark the audience as chosen
        // by the user.
        self->_audience = StatusAudienceRules::presetFrom(preset);
        self->sync();
    } catch (...) {
        // The starting audience stays.
    }
}

void CreateStatusScreen::openAudienceEditor()
{
    // sync disables the audience row during a post but not the title bar's privacy button, so this
    // check is what stops that one.
    if (_posting)
        return;
    QPointer<CreateStatusScreen> self(this);
    auto registered = _deps.registeredContacts;
    // The editor gets this as a callback, so the contacts are fetched when people are to be
    // picked, not when the editor opens.
    StatusPeoplePicker pick = [registered](QWidget *context, QList<qint64> chosen, QString title) -> QCoro::Task<std::optional<QList<qint64>>> {
        QList<StatusPickerEntry> entries;
        try {
            entries = co_await registered();
        } catch (...) {
            co_return std::nullopt; // the picker does not open without its contacts
        }
        co_return co_await showStatusPeoplePicker(context, entries, chosen, title);
    };
    // No choice leaves both the audience and _audienceTouched as they were, so a preset still on
    // its way can be applied.
    QCoro::connect(showStatusAudienceEditor(this, _audience, pick, _dark), this, [self](const std::optional<StatusAudienceChoice> &choice) {
        if (self && choice)
            self->setAudience(*choice);
    });
}

// Fetches the people first and then opens the dialog with them and the current targets. Unlike the
// audience editor, it opens even when the fetch fails.
void CreateStatusScreen::pickMentionTargets()
{
    if (_posting)
        return;
    QPointer<CreateStatusScreen> self(this);
    auto people = _deps.chatPeople;
    const QList<StatusMentionTarget> chosen = _targets;
    auto run = [people, chosen](QWidget *context) -> QCoro::Task<std::optional<QList<StatusMentionTarget>>> {
        QList<StatusMentionTarget> found;
        try {
            if (people)
                found = co_await people();
        } catch (...) {
            // The dialog shows "No people found." and keeps those chosen before.
        }
        co_return co_await showStatusMentionPicker(context, found, chosen);
    };
    // No value leaves the targets unchanged, while an empty list is a valid answer and clears
    // them.
    QCoro::connect(run(this), this, [self](const std::optional<QList<StatusMentionTarget>> &targets) {
        if (self && targets)
            self->setMentionTargets(*targets);
    });
}

// Takes an audience chosen by the user. Setting _audienceTouched makes loadPreset discard an
// answer that arrives afterwards, even if the choice equals the old audience.
void CreateStatusScreen::setAudience(StatusAudienceChoice choice)
{
    _audience = std::move(choice);
    _audienceTouched = true;
    sync();
}

// Replaces the whole list instead of adding to it, so the caller passes the people chosen before
// as well. The sync updates the button's count and the row of names.
void CreateStatusScreen::setMentionTargets(QList<StatusMentionTarget> targets)
{
    _targets = std::move(targets);
    sync();
}

// Without a file picker the button does nothing. Of several chosen files only the first is used,
// and cancelling keeps the current media.
void CreateStatusScreen::pickMedia()
{
    if (!_deps.files)
        return;
    QPointer<CreateStatusScreen> self(this);
    auto run = [self](FilePicker *files) -> QCoro::Task<> {
        const QStringList chosen = co_await files->pickFiles(self, QStringLiteral("Photos and videos"), kMediaExtensions, QString());
        if (!self || chosen.isEmpty())
            co_return;
        co_await self->takeMedia(chosen.first());
    };
    launchGuarded(run(_deps.files), QStringLiteral("Status media pick"));
}

// Sorts a file by its ending. The path is taken by value so that the coroutine keeps its own copy
// while it waits. A refused file only shows an error and leaves the media chosen before in place.
QCoro::Task<> CreateStatusScreen::takeMedia(QString path)
{
    if (path.isEmpty()) {
        showError(QStringLiteral("Could not read the selected file."));
        co_return;
    }
    if (composerEndsWithAny(path, kComposerVideoEndings)) {
        co_await checkVideoAndTrim(path);
    } else if (composerEndsWithAny(path, kComposerImageEndings)) {
        // A photo is accepted at once, with no size or length check here; only videos go through
        // an asynchronous check.
        setMedia(path, false);
    } else {
        showError(QStringLiteral("Please choose a photo or video file."));
    }
}

// Accepts a video as it is when its length fits the limit for statuses, otherwise offers trimming
// and takes the trimmed file. Until one of the two succeeds, the previous media stays.
QCoro::Task<> CreateStatusScreen::checkVideoAndTrim(QString path)
{
    QPointer<CreateStatusScreen> self(this);
    try {
        const double seconds = co_await _deps.videoDurationSeconds(path);
        if (!self)
            co_return;
        // Read after the duration has arrived, so limits loaded in the meantime already count.
        const int limit = uploadLimitDurationSeconds(self->_limits, QStringLiteral("status"));
        if (!statusVideoNeedsTrim(seconds, limit)) {
            self->setMedia(path, true);
            co_return;
        }
        const std::optional<QString> trimmed = co_await self->_deps.trimVideo(self, path, limit);
        // No path back from trimming means there is nothing to take over, which is not treated as
        // an error.
        if (self && trimmed)
            self->setMedia(*trimmed, true);
    } catch (...) {
        if (self)
            self->showError(QStringLiteral("Failed to check video: ") + describeException(std::current_exception()));
    }
}

// Path and kind are set together before sync, which reads both; a new path with the old kind would
// show a video as a picture or the reverse.
void CreateStatusScreen::setMedia(const QString &path, bool video)
{
    _media = path;
    _mediaIsVideo = video;
    sync();
}

// A QCoro task runs at once up to its first wait, so runShare has set _posting before this call
// returns. A second click then stops at the check.
void CreateStatusScreen::share()
{
    if (_posting)
        return;
    launchGuarded(runShare(), QStringLiteral("Status post"));
}

// Checks the input, posts, alerts the mentioned people and reports the result. _posting is held
// from the first check until the outcome is known. Each way out after that must clear it, or the
// share button stays disabled.
QCoro::Task<> CreateStatusScreen::runShare()
{
    QPointer<CreateStatusScreen> self(this);
    // Read once before the first wait, so edits during the post do not change it. A text status
    // sends the trimmed form, a caption the text as typed.
    const QString typed = _text->toPlainText();
    const QString trimmed = typed.trimmed();
    // Spaces alone do not make a text status, whereas media needs no caption. This exit comes
    // before _posting is set, so it has nothing to undo.
    if (!_media && trimmed.isEmpty()) {
        showError(QStringLiteral("Please add text or select media"));
        co_return;
    }
    _posting = true;
    sync();
    // Used by the refused audience and the failed post. It does nothing once the screen is gone;
    // the successful path clears the flag itself.
    const auto finish = [self] {
        if (self) {
            self->_posting = false;
            self->sync();
        }
    };
    // An empty list would leave a status for selected people with nobody to see it, so the post is
    // refused before anything is sent.
    if (_audience.privacy == u"only_share_with" && _audience.included.isEmpty()) {
        showError(QStringLiteral("Choose at least one person for “Only selected people”, or change audience."));
        finish();
        co_return;
    }
    const bool video = _media && _mediaIsVideo;
    // The modal form has no mention button, so it alerts nobody. The copy keeps the count in the
    // success message equal to the people addressed.
    const QList<StatusMentionTarget> targets = _modal ? QList<StatusMentionTarget>{} : _targets;
    try {
        const StatusAudienceFields audience = StatusRepository::audienceFieldsForStatusPost(_audience.privacy, _audience.excluded, _audience.included);
        // Only an entirely empty field means no caption; a caption of spaces is passed on
        // untrimmed.
        const std::optional<QString> caption = typed.isEmpty() ? std::nullopt : std::optional<QString>(typed);
        StatusUpdate created;
        // The background colour and font size go only with a text status; the media calls take
        // audience, caption and file path. For 100 units the size is 42 - 3.43 = 38.57, sent as
        // 39.
        if (!_media) {
            created = co_await _deps.repository->createTextStatus(trimmed, audience, statusColourText(kStatusBackgroundColours.at(static_cast<size_t>(_colour))),
                                                                  statusTextFontSizeIntForLength(trimmed.size()));
        } else if (video) {
            created = co_await _deps.repository->createVideoStatus(audience, caption, *_media);
        } else {
            created = co_await _deps.repository->createImageStatus(audience, caption, *_media);
        }
        int alerted = 0;
        if (!targets.isEmpty()) {
            // The alerts need the new status's id, so they come after the post. Their failure is
            // caught here because the status already exists: it is logged, alerted stays 0 and the
            // success path goes on. Reaching the outer handlers would report a failed post.
            try {
                alerted = co_await sendStatusMentionAlerts(targets, created.id, _deps.startConversation, _deps.sendMessage);
            } catch (...) {
                qCWarning(lcSync).noquote() << QStringLiteral("Status mention alerts failed after post: ") + describeException(std::current_exception());
            }
        }
        if (self && self->_deps.recordPosted)
            self->_deps.recordPosted();
        if (!self)
            co_return;
        // Shown on the window and not on the screen, because posted below makes the modal form
        // close.
        SnackbarHelper::showSuccess(self->window(), statusPostedMessage(static_cast<int>(targets.size()), alerted));
        // Cleared before the signal, since a receiver of posted may close the screen. Nothing
        // touches the screen after the emit.
        self->_posting = false;
        Q_EMIT self->posted();
        co_return;
    } catch (const VideoTooLargeException &e) {
        // The two specific handlers must stay ahead of the catch-all, which has to come last. The
        // message is taken from the exception as it is.
        if (self)
            self->showError(e.message());
    } catch (const FfmpegNotFoundException &) {
        if (self)
            self->showError(QStringLiteral("Can't compress this video (FFmpeg not found). Install FFmpeg or try a shorter clip."));
    } catch (...) {
        // The kind was noted before the upload, so the wording fits the media that was sent.
        // Photos and texts show the exception's own message.
        if (self)
            self->showError(video ? friendlyVideoUploadError(std::current_exception(), QStringLiteral("video"))
                                  : unwrapExceptionMessage(std::current_exception()));
    }
    // Reached only after one of the handlers, as success has already returned. It enables the
    // share button again, and text, media and audience are still there for another try.
    finish();
}

void CreateStatusScreen::showError(const QString &text)
{
    SnackbarHelper::showError(this, text);
}
