#include "features/chats/ui/chat_view/chat_pending_files_strip.h"

#include "features/chats/ui/chat_view/composer_glyphs.h"
#include "utils/clipboard_media_helper.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

namespace {

struct StripStyle {
    QColor tile;
    QColor ink;
    QColor muted;
    QColor removeFill{0, 0, 0, 150};
    QColor accent{0x00, 0x80, 0x69};
    static StripStyle of(bool dark)
    {
        return dark ? StripStyle{QColor(0x2A, 0x39, 0x42), QColor(0xE9, 0xED, 0xEF), QColor(0x86, 0x96, 0xA0)}
                    : StripStyle{QColor(0xF0, 0xF2, 0xF5), QColor(0x11, 0x1B, 0x21), QColor(0x66, 0x77, 0x81)};
    }
};

constexpr int kRemove = 20;
constexpr double kRadius = 8;

class RemoveButton : public QAbstractButton {
public:
    explicit RemoveButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(kRemove, kRemove);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Remove"));
        setAccessibleName(QStringLiteral("Remove"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, underMouse() ? 190 : 150));
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        ComposerGlyphs::paint(p, ComposerGlyph::close, QRectF(rect()).adjusted(5, 5, -5, -5), Qt::white);
    }
};

// One pending file: the picture itself, or a page glyph with the file's extension and name.
class PendingThumb : public QWidget {
public:
    PendingThumb(const QString &path, const StripStyle &style, QWidget *parent) : QWidget(parent), _path(path), _style(style)
    {
        setFixedSize(ChatPendingFilesStrip::kThumb, ChatPendingFilesStrip::kThumb);
        setToolTip(QFileInfo(path).fileName());
        if (ClipboardMediaHelper::isImagePath(path)) {
            QImageReader reader(path);
            reader.setAutoTransform(true);
            const QSize size = reader.size();
            if (size.isValid())
                reader.setScaledSize(size.scaled(width() * 2, height() * 2, Qt::KeepAspectRatioByExpanding));
            _picture = reader.read();
        }
        remove = new RemoveButton(this);
        remove->move(width() - kRemove - 2, 2);
    }

    QAbstractButton *remove;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), kRadius, kRadius);
        p.setClipPath(clip);
        p.fillRect(rect(), _style.tile);
        if (!_picture.isNull()) {
            const QSize fitted = _picture.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
            p.drawImage(target, _picture);
            return;
        }
        const QFileInfo info(_path);
        const bool video = ClipboardMediaHelper::isVideoPath(_path);
        QFont label = font();
        label.setPixelSize(11);
        label.setBold(true);
        p.setFont(label);
        p.setPen(_style.accent);
        const QString kind = video ? QStringLiteral("VIDEO") : info.suffix().toUpper().left(5);
        p.drawText(QRect(4, 22, width() - 8, 16), Qt::AlignCenter, kind.isEmpty() ? QStringLiteral("FILE") : kind);
        label.setBold(false);
        label.setPixelSize(10);
        p.setFont(label);
        p.setPen(_style.muted);
        const QString name = QFontMetrics(label).elidedText(info.fileName(), Qt::ElideMiddle, width() - 8);
        p.drawText(QRect(4, 40, width() - 8, 16), Qt::AlignCenter, name);
    }

private:
    QString _path;
    StripStyle _style;
    QImage _picture;
};

} // namespace

ChatPendingFilesStrip::ChatPendingFilesStrip(bool dark, QWidget *parent) : QScrollArea(parent), _dark(dark), _row(new QWidget)
{
    setObjectName(QStringLiteral("PendingFilesStrip"));
    setFixedHeight(kHeight);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    // The composer's ground shows through: the strip has no background of its own.
    QPalette clear = palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    for (QWidget *w : {static_cast<QWidget *>(this), viewport(), _row}) {
        w->setPalette(clear);
        w->setAutoFillBackground(false);
    }
    setWidget(_row);
    auto *layout = new QHBoxLayout(_row);
    layout->setContentsMargins(4, (kHeight - kThumb) / 2, 4, (kHeight - kThumb) / 2);
    layout->setSpacing(kGap);
    layout->addStretch(1);
}

void ChatPendingFilesStrip::setFiles(const QStringList &files)
{
    if (files == _files)
        return;
    _files = files;
    auto *layout = static_cast<QHBoxLayout *>(_row->layout());
    while (layout->count() > 1) {
        QLayoutItem *item = layout->takeAt(0);
        delete item->widget();
        delete item;
    }
    const StripStyle style = StripStyle::of(_dark);
    for (int i = 0; i < files.size(); ++i) {
        auto *thumb = new PendingThumb(files[i], style, _row);
        connect(thumb->remove, &QAbstractButton::clicked, this, [this, i] { Q_EMIT removeRequested(i); });
        layout->insertWidget(i, thumb);
    }
}

QWidget *ChatPendingFilesStrip::removeButton(int index) const
{
    QLayoutItem *item = _row->layout()->itemAt(index);
    auto *thumb = item ? dynamic_cast<PendingThumb *>(item->widget()) : nullptr;
    return thumb && index < _files.size() ? thumb->remove : nullptr;
}
