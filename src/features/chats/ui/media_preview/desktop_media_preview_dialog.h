#pragma once

#include "features/chats/ui/media_preview/media_send_request.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class ImageLoader;
class MediaPreviewPager;
class MediaPreviewStrip;
class Preferences;
class QAbstractButton;
class QLabel;
class QTextEdit;
class DesktopSwitch;

// The preview of picked, pasted or dropped files before they are sent, in the centred modal:
// pages of the files with a strip of thumbnails, album or separate messages, a caption for the
// album or one per file, "View once", Send and Cancel. It sends nothing itself.
//
// The album choice is remembered in the preferences under `media_send_as_album` (missing means
// album), written only when the user sends. UI thread only.
class DesktopMediaPreviewDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr auto kAlbumPreference = "media_send_as_album";
    static constexpr int kMaxWidth = 460;
    static constexpr int kMaxHeight = 520;

    // Opens the dialog over the window of `context` for `files` and completes with what the user
    // chose to send; none for no files, when `context` went away before it opened, and for
    // Cancel, Escape, a click outside or removing the last file (the preference is then left
    // as it was). `prefs` holds the album choice and `images` decodes the pictures (may be null);
    // both must outlive the dialog.
    [[nodiscard]] static QCoro::Task<std::optional<MediaSendRequest>> show(QWidget *context, Preferences &prefs, ImageLoader *images,
                                                                                     QStringList files);
    using QWidget::show;

    // "Send photo" or "Send video" for one picture or video, "Send photos" when every file is a
    // picture, else "Send media".
    [[nodiscard]] static QString defaultTitle(const QStringList &files);

    // `images` decodes the pictures off the UI thread; may be null (then they are read here).
    DesktopMediaPreviewDialog(QStringList files, QString title, bool initialSendAsAlbum, bool dark, ImageLoader *images,
                              QWidget *parent = nullptr);
    ~DesktopMediaPreviewDialog() override;

    [[nodiscard]] const QStringList &files() const { return _files; }
    [[nodiscard]] int currentIndex() const { return _current; }
    [[nodiscard]] bool sendAsAlbum() const { return _sendAsAlbum; }
    [[nodiscard]] bool isViewOnce() const { return _isViewOnce; }
    [[nodiscard]] QString title() const;
    // "2/3" while there is more than one file, else empty.
    [[nodiscard]] QString positionText() const;
    // "All 3 items sent in one message" or "Each item sent as its own message"; empty with one file.
    [[nodiscard]] QString modeHint() const;
    [[nodiscard]] bool showsModeChips() const;
    [[nodiscard]] bool showsStrip() const;
    [[nodiscard]] QTextEdit *captionField() const { return _caption; }
    [[nodiscard]] MediaPreviewPager *pager() const { return _pager; }
    [[nodiscard]] MediaPreviewStrip *strip() const { return _strip; }
    [[nodiscard]] QAbstractButton *albumChip() const { return _albumChip; }
    [[nodiscard]] QAbstractButton *separateChip() const { return _separateChip; }
    [[nodiscard]] QAbstractButton *removeButton() const { return _remove; }
    [[nodiscard]] QAbstractButton *sendButton() const { return _send; }
    [[nodiscard]] QAbstractButton *cancelButton() const { return _cancel; }
    [[nodiscard]] DesktopSwitch *viewOnceSwitch() const { return _viewOnce; }

    // Turns to the page of file `index` (the strip animates there; a swipe lands at once).
    void goToPage(int index, bool animate = true);
    void setSendAsAlbum(bool album);
    // Drops the file on show and its caption; the last file closes the dialog with no result.
    void removeCurrent();
    // Closes the dialog with the result; nothing when no file is left.
    void send();

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void buildLayout();
    void refresh();
    void loadCaptionField();
    void storeCaptionField();
    void close(const std::optional<MediaSendRequest> &result);
    [[nodiscard]] bool editsAlbumCaption() const;

    QStringList _files;
    QStringList _captions;
    QString _albumCaption;
    QString _title;
    bool _sendAsAlbum;
    bool _isViewOnce = false;
    int _current = 0;
    bool _dark;
    bool _closed = false;
    QPointer<ImageLoader> _images;

    QLabel *_titleLabel = nullptr;
    QLabel *_position = nullptr;
    QAbstractButton *_remove = nullptr;
    QWidget *_chips = nullptr;
    QAbstractButton *_albumChip = nullptr;
    QAbstractButton *_separateChip = nullptr;
    QLabel *_modeHint = nullptr;
    MediaPreviewPager *_pager = nullptr;
    MediaPreviewStrip *_strip = nullptr;
    QTextEdit *_caption = nullptr;
    DesktopSwitch *_viewOnce = nullptr;
    QAbstractButton *_cancel = nullptr;
    QAbstractButton *_send = nullptr;
};
