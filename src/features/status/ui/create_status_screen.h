#pragma once

#include "features/status/status_composer_rules.h"
#include "features/status/status_repository.h"
#include "features/status/ui/status_audience_editor.h"

#include <QCoroTask>
#include <QImage>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class EmojiPickerWidget;
class EmojiRecents;
class FilePicker;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class StatusPreviewBox;
class StatusSwatchGrid;

// Composes and posts one status: a text on one of ten colours (at most 700 characters, its size
// following its length), or one photo or video with a caption; the audience row opens the editor,
// the page form can also alert people ("mention"). A picked photo is decoded off the interface
// thread and shown covering the preview box once it arrives; posting waits for it. Shown in a centred modal (showModal) or as
// a page; only a successful post closes it. Every step after a wait checks that the screen still
// lives. UI thread only.
class CreateStatusScreen : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        StatusRepository *repository = nullptr;
        // GET /upload-limits's body.
        std::function<QCoro::Task<QJsonValue>()> uploadLimits;
        FilePicker *files = nullptr;
        // The recent emoji the caption's emoji panel offers first; without it there is no panel.
        EmojiRecents *emojiRecents = nullptr;
        // Reads the picture at `path` off the interface thread, decoded to cover `size` (device
        // pixels); a null image when the file is no picture it can read.
        std::function<QCoro::Task<QImage>(QString path, QSize size)> decodePicture;
        // A video's length in seconds; throws when it cannot be opened.
        std::function<QCoro::Task<double>(QString path)> videoDurationSeconds;
        // The trimming panel: the trimmed file, or none when cancelled.
        std::function<QCoro::Task<std::optional<QString>>(QWidget *context, QString path, int maxSeconds)> trimVideo;
        // The first page of the user's registered contacts, for the people picker.
        std::function<QCoro::Task<QList<StatusPickerEntry>>()> registeredContacts;
        // The people of the user's one-to-one chats, for the mention picker.
        std::function<QCoro::Task<QList<StatusMentionTarget>>()> chatPeople;
        std::function<QCoro::Task<QJsonValue>(qint64 userId)> startConversation;
        std::function<QCoro::Task<>(qint64 conversationId, QString body, qint64 statusId)> sendMessage;
        std::function<void()> recordPosted;
    };

    static inline const QStringList kMediaExtensions{"jpg", "jpeg", "png", "gif", "webp", "bmp", "heic", "heif",
                                                     "mp4", "mov", "avi", "mkv", "webm", "m4v"};

    CreateStatusScreen(Deps deps, bool shownInModal, bool dark, QWidget *parent = nullptr);
    ~CreateStatusScreen() override;

    // Opens the modal form ("Create status", at most 640 wide and 0.88 of the window high) and
    // completes with true after a post, false when closed without one.
    [[nodiscard]] static QCoro::Task<bool> showModal(QWidget *context, Deps deps, bool dark);

    [[nodiscard]] QPlainTextEdit *textField() const { return _text; }
    [[nodiscard]] const StatusAudienceChoice &audience() const { return _audience; }
    [[nodiscard]] QString audienceSummary() const;
    [[nodiscard]] int selectedColour() const { return _colour; }
    void selectColour(int index);
    [[nodiscard]] const std::optional<QString> &media() const { return _media; }
    [[nodiscard]] bool mediaIsVideo() const { return _mediaIsVideo; }
    // True while a picked photo is being decoded: the box shows a ring and nothing can be posted.
    [[nodiscard]] bool isDecodingPhoto() const { return _decodingPhoto; }
    [[nodiscard]] StatusPreviewBox *previewBox() const { return _preview; }
    [[nodiscard]] StatusSwatchGrid *swatches() const { return _swatches; }
    [[nodiscard]] bool isPosting() const { return _posting; }
    [[nodiscard]] const QList<StatusMentionTarget> &mentionTargets() const { return _targets; }
    [[nodiscard]] QPushButton *shareButton() const { return _share; }
    // The page form's badge with the number of people to alert; null in the modal form.
    [[nodiscard]] QLabel *mentionBadge() const { return _mentionBadge; }
    // The caption's emoji panel, created when first opened.
    [[nodiscard]] EmojiPickerWidget *emojiPanel() const { return _emojiPanel; }
    void toggleEmojiPanel();
    // The font size the preview shows for the text as typed.
    [[nodiscard]] double previewFontSize() const;

    // What a saved audience editor and a closed mention picker hand back.
    void setAudience(StatusAudienceChoice choice);
    void setMentionTargets(QList<StatusMentionTarget> targets);

    void pickMedia();
    void openAudienceEditor();
    void pickMentionTargets();
    void share();
    // Takes `path` as the chosen media, as the file dialog would give it.
    QCoro::Task<> takeMedia(QString path);

Q_SIGNALS:
    // A status was posted (the modal closes with true).
    void posted();

private:
    QCoro::Task<> loadUploadLimits();
    QCoro::Task<> loadPreset();
    QCoro::Task<> runShare();
    QCoro::Task<> checkVideoAndTrim(QString path);
    QCoro::Task<> decodePhoto(QString path);
    void setMedia(const QString &path, bool video);
    // Puts the one text field in the coloured box (text mode) or under it as the caption.
    void placeTextField(bool inPreview);
    [[nodiscard]] QFont captionFont() const;
    void sync();
    void showError(const QString &text);

    Deps _deps;
    bool _modal;
    bool _dark;
    QPlainTextEdit *_text;
    StatusPreviewBox *_preview;
    QVBoxLayout *_previewLayout = nullptr;
    QWidget *_captionArea;
    QFrame *_captionFrame;
    QToolButton *_emojiToggle;
    EmojiPickerWidget *_emojiPanel = nullptr;
    StatusSwatchGrid *_swatches;
    QPushButton *_audienceRow;
    QPushButton *_pickMedia;
    QLabel *_willNotify;
    QPushButton *_share;
    QToolButton *_mention = nullptr;
    QLabel *_mentionBadge = nullptr;
    QList<StatusMentionTarget> _targets;
    StatusAudienceChoice _audience;
    bool _audienceTouched = false;
    std::optional<QString> _media;
    bool _mediaIsVideo = false;
    QImage _photo;
    bool _decodingPhoto = false;
    // Bumped by every pick, so that a photo decoded after another choice is dropped.
    quint64 _mediaGeneration = 0;
    bool _posting = false;
    std::optional<QJsonObject> _limits;
    int _colour = 0;
};
