#pragma once

#include "features/media_gallery/media_gallery_data.h"
#include "features/media_gallery/ui/media_glyphs.h"

#include <QScrollArea>
#include <QWidget>

class MediaViewerButton;

// A tab with nothing in it: a 56 px icon, 12 px, the text, centred.
class SharedMediaEmptyNotice : public QWidget {
    Q_OBJECT
public:
    SharedMediaEmptyNotice(MediaGlyph glyph, QString text, bool dark, int iconSize = 56, int gap = 12, int textPixels = 14, QWidget *parent = nullptr);
    [[nodiscard]] QString text() const { return _text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MediaGlyph _glyph;
    QString _text;
    bool _dark;
    int _iconSize;
    int _gap;
    int _textPixels;
};

// One row of the documents or links list: a leading icon in the primary colour, a title of at
// most two lines, an optional small subtitle, the trailing buttons and a divider below.
class SharedMediaRow : public QWidget {
    Q_OBJECT
public:
    SharedMediaRow(MediaGlyph icon, QString title, QString subtitle, bool dark, QWidget *parent = nullptr);
    // Adds a trailing button; its clicks are the caller's.
    MediaViewerButton *addButton(MediaGlyph glyph, const QString &label, const QString &name);
    [[nodiscard]] QString title() const { return _title; }
    [[nodiscard]] QString subtitle() const { return _subtitle; }
    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    [[nodiscard]] int buttonsWidth() const;

    MediaGlyph _icon;
    QString _title;
    QString _subtitle;
    bool _dark;
    QList<MediaViewerButton *> _buttons;
};

// A scrolling column of rows with 8 px above and below.
class SharedMediaList : public QScrollArea {
    Q_OBJECT
public:
    explicit SharedMediaList(const QString &objectName, QWidget *parent = nullptr);
    void addRow(SharedMediaRow *row);
    [[nodiscard]] QList<SharedMediaRow *> rows() const { return _rows; }

private:
    QWidget *_column;
    QList<SharedMediaRow *> _rows;
};
