#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

// The composer's preview box, 300 high with corners of radius 12, painted in one widget. Text
// mode fills it with the chosen colour behind the text field it holds; media mode shows the box
// colour with the photo covering it (scaled to fill, aspect kept, centred and cropped to the
// rounded box), a video-camera glyph 64 across for a video, or a ring while a photo is still
// being decoded. UI thread only.
class StatusPreviewBox : public QWidget {
    Q_OBJECT
public:
    enum class Content { colour, photo, video, decodingPhoto };

    static constexpr int kHeight = 300;
    static constexpr int kRadius = 12;
    // The widest the box gets (the composer's column): photos are decoded for this size.
    static constexpr QSize kLargestBox{600, kHeight};
    static constexpr int kVideoGlyphSize = 64;

    explicit StatusPreviewBox(QWidget *parent = nullptr);

    // Text mode: the box filled with `colour`.
    void showColour(QColor colour);
    // Media mode on `mediaBox`: the decoded photo, a video, or a photo on its way.
    void showPhoto(QImage picture, QColor mediaBox);
    void showVideo(QColor mediaBox, QColor glyph);
    void showDecodingPhoto(QColor mediaBox, QColor ring);

    [[nodiscard]] Content content() const { return _content; }
    // Where the photo is drawn for the box's current size: covering it, centred.
    [[nodiscard]] QRectF photoRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Content _content = Content::colour;
    QColor _fill;
    QColor _ink;
    QImage _picture;
};
