#pragma once

#include "core/providers/provider_container.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QThreadPool>

// Country flags as pictures, drawn on a worker thread and kept while this lives. A flag is an
// emoji: drawn as text on the UI thread it opens the colour emoji font there (10 MB, a fallback
// lookup, its bitmap tables read and the glyph's PNG decoded), which cost the sign-in screen's
// first frame. Lives on the UI thread; the drawing happens on a thread of its own, with fonts of
// its own, and its pictures come back to the UI thread.
class FlagPictures : public QObject {
    Q_OBJECT
public:
    // `family` is the text's font family; its substitutions lead to the colour emoji font.
    explicit FlagPictures(QString family);
    // Drops the drawing not started and waits for the one under way.
    ~FlagPictures() override;

    // The box a flag takes beside text of `pixelSize` in lines `lineHeight` high, in
    // device-independent pixels: known before the picture exists, so what holds the flag keeps
    // its place while it is drawn.
    [[nodiscard]] static QSize boxFor(int pixelSize, int lineHeight);

    // The picture of `flag` (its two regional-indicator symbols) as a line of text of
    // `pixelSize`, boxFor() high, would draw it from the box's left edge, for a device of
    // `devicePixelRatio`. A null image until it is drawn: the drawing starts once the event being
    // handled is done (asked while a frame is painted, after that frame), and pictureReady()
    // follows. A font without the flag gives a transparent picture.
    [[nodiscard]] QImage picture(const QString &flag, int pixelSize, int lineHeight, qreal devicePixelRatio);

    // Pictures asked for from now on wait until releaseDrawing(): the program holds them until its
    // window's first frame, which the drawing thread's font loading would otherwise contend with
    // (Qt's font database is one, behind one lock).
    void holdDrawing();
    void releaseDrawing();

Q_SIGNALS:
    // Another picture was drawn: whoever showed a gap asks again.
    void pictureReady();

private:
    struct Key {
        QString flag;
        int pixelSize = 0;
        int lineHeight = 0;
        int dprPercent = 100;
        friend bool operator==(const Key &, const Key &) = default;
        friend size_t qHash(const Key &key, size_t seed = 0) { return qHashMulti(seed, key.flag, key.pixelSize, key.lineHeight, key.dprPercent); }
    };

    void startWaiting();
    void keep(const Key &key, const QImage &picture);

    QString _family;
    bool _held = false;
    QHash<Key, QImage> _drawn;
    QSet<Key> _asked; // asked for and not drawn yet
    QList<Key> _waiting; // of those, the ones not handed to the drawing thread yet
    // Last, so it is gone (its work finished) before what the work reports into.
    QThreadPool _painter;
};

// The program's flag pictures.
extern const Provider<FlagPictures> flagPicturesProvider;
