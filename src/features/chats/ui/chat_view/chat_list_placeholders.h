#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

class QVariantAnimation;

// Eight placeholder bubbles painted while a chat without cached messages loads; the 1st, 4th
// and 7th stand on the user's side. One painted widget, a shimmer sweeping across.
class ChatSkeletonList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBubbles = 8;
    explicit ChatSkeletonList(bool dark, QWidget *parent = nullptr);

    [[nodiscard]] static bool isOwnPlaceholder(int index) { return index % 3 == 0; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool _dark;
    double _sweep = 0;
    QVariantAnimation *_animation;
};

// The message area of a chat with nothing to show: "No messages yet. Start a conversation!", or
// while files are dragged over it "Drop files here to send" with the upload cloud.
class ChatEmptyState : public QWidget {
    Q_OBJECT
public:
    static inline const QString kEmptyText = QStringLiteral("No messages yet. Start a conversation!");
    static inline const QString kDropText = QStringLiteral("Drop files here to send");

    explicit ChatEmptyState(bool dark, QWidget *parent = nullptr);
    void setDragging(bool dragging);
    [[nodiscard]] QString text() const { return _dragging ? kDropText : kEmptyText; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _dark;
    bool _dragging = false;
};

// Covers the message area while files are dragged over the chat: an accent-tinted box with a
// card saying "Drop files here to send" / "Images, videos, documents, and more". Lets every
// mouse and drag event through to the view below.
class ChatDropOverlay : public QWidget {
    Q_OBJECT
public:
    explicit ChatDropOverlay(bool dark, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _dark;
};

// The chat background under a chat's messages: the doodle, a light tint over it and, while
// files are dragged over the chat, a 3-px accent border.
class ChatMessageAreaFrame : public QWidget {
    Q_OBJECT
public:
    explicit ChatMessageAreaFrame(bool dark, QWidget *parent = nullptr);
    void setDragging(bool dragging);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The scaffold, the doodle and the tint over it composed into one tile of the pattern, once
    // per pixel ratio, colour and drag state: rows moving over the area repaint all of it, and
    // painting the three layers at every frame cost more than the rows. A tile, not a picture of
    // the area: making and first touching one of the area's size was a good part of a process's
    // first chat open, and again at each resize.
    [[nodiscard]] const QImage &composedTile();

    bool _dark;
    bool _dragging = false;
    QImage _tile;
    double _tileRatio = 0;
    QColor _tileScaffold;
    bool _tileDragging = false;
};
