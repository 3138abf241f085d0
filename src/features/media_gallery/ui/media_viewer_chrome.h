#pragma once

#include "core/models/message_attachment_rules.h"
#include "features/media_gallery/ui/media_glyphs.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

class ImageLoader;

// One entry of the viewer's menus: its label, the value the menu hands back and its look.
struct MediaViewerMenuEntry {
    QString label;
    QString value;
    MediaGlyph glyph = MediaGlyph::download;
    bool destructive = false; // label and icon in red
};

// The viewer's popup menu on white: 48 px rows of an 18 px icon, 12 px and the label. A click
// on a row closes it and hands its value to `chosen`; a click outside or Esc only closes it.
class MediaViewerMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 48;
    explicit MediaViewerMenu(QList<MediaViewerMenuEntry> entries, QWidget *parent = nullptr);
    [[nodiscard]] const QList<MediaViewerMenuEntry> &entries() const { return _entries; }
    // Opens with its top-left at `globalPos`, kept on the screen.
    void popup(const QPoint &globalPos);
    // As a click on the row with that value.
    void choose(const QString &value);
    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void chosen(const QString &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    [[nodiscard]] int rowAt(QPoint pos) const;
    QList<MediaViewerMenuEntry> _entries;
    int _hovered = -1;
};

// A round icon button of the viewer: the glyph in the ink colour on the title bar, or a white
// chevron on a dark disc over the page. Disabled it fades; busy it shows a small ring instead.
class MediaViewerButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look { titleBar, chevron };
    MediaViewerButton(MediaGlyph glyph, const QString &label, Look look, QWidget *parent = nullptr, bool mirrored = false);
    void setBusy(bool busy);
    // The glyph's colour on the title bar look (the viewer's ink unless set).
    void setInk(const QColor &ink);
    [[nodiscard]] bool isBusy() const { return _busy; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    MediaGlyph _glyph;
    Look _look;
    QColor _ink;
    bool _mirrored;
    bool _busy = false;
    bool _hovered = false;
    QTimer _spin;
    QElapsedTimer _spinClock;
};

// The title of the viewer: the sender's avatar (picture, else the initial on grey) and two
// lines, the display name and the sent time.
class MediaSenderHeader : public QWidget {
    Q_OBJECT
public:
    explicit MediaSenderHeader(ImageLoader *images, QWidget *parent = nullptr);
    void setItem(const GalleryMediaItem &item);
    [[nodiscard]] QString displayName() const { return _name; }
    [[nodiscard]] QString initial() const { return _initial; }
    [[nodiscard]] QString timeText() const { return _time; }
    [[nodiscard]] QString avatarUrl() const { return _avatarUrl; }
    [[nodiscard]] QSize sizeHint() const override { return QSize(240, 40); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<ImageLoader> _images;
    QString _name;
    QString _initial;
    QString _time;
    QString _avatarUrl;
};
