#pragma once

#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

class ImageLoader;
class QPainter;
class QWidget;

// What lies under the pointer in one history row.
struct HistoryHit {
    enum class Kind {
        None,
        Row,             // the row, outside anything it draws
        Bubble,          // the bubble or what hangs on it (strips, reactions), nothing tappable
        Text,            // selectable text; `textOffset` is the cursor position under the pointer
        Url,             // a web link; `value` is the link as written
        Phone,           // a phone number; `value` is the number normalised
        Retry,           // the failed mark of an own message
        ReplyQuote,      // the reply quote, tappable
        StatusStrip,     // the referenced-status strip, tappable
        GroupStrip,      // the referenced-group strip, tappable
        SelectionCircle, // the selection circle
        MenuChevron,     // the hover chevron that opens the message menu
        Action,          // a button the row draws; `value` names it
        MediaTile,       // a photo or video tile; `value` names the tile
        VoiceButton,     // a voice player's play button
        VoiceWaveform,   // a voice player's bars; `fraction` is how far along
        DocumentTile,    // a document tile, outside its folder button
        DocumentFolder,  // a saved document's folder button
    };
    HistoryHit() = default;
    HistoryHit(Kind hitKind, QString hitValue = {}, int offset = -1, QString tip = {})
        : kind(hitKind), value(std::move(hitValue)), textOffset(offset), tooltip(std::move(tip))
    {
    }

    Kind kind = Kind::None;
    QString value;
    int textOffset = -1;
    QString tooltip;
    double fraction = 0;

    // True for the kinds a click acts on: the pointer becomes a hand over them.
    [[nodiscard]] bool isTappable() const
    {
        return kind == Kind::Url || kind == Kind::Phone || kind == Kind::Retry || kind == Kind::ReplyQuote || kind == Kind::StatusStrip
            || kind == Kind::GroupStrip || kind == Kind::SelectionCircle || kind == Kind::MenuChevron || kind == Kind::Action
            || kind == Kind::MediaTile || kind == Kind::VoiceButton || kind == Kind::VoiceWaveform || kind == Kind::DocumentTile
            || kind == Kind::DocumentFolder;
    }
};

// A stretch of selected text inside one row (UTF-16 offsets into the row's text, start < end).
struct HistoryTextSelection {
    int start = 0;
    int end = 0;
};

// What a row needs to know, besides itself, to paint.
struct HistoryPaintContext {
    bool dark = false;
    bool hovered = false;                          // the pointer is over the row
    double chevronOpacity = 0;                     // the hover chevron fading in or out, 0..1
    double selectionProgress = 1;                  // 0..1 through a change of the selection mark
    const HistoryTextSelection *selection = nullptr; // selected text of this row, if any
    double animationPhase = 0;                     // 0..1 on the list's one animation cycle
    ImageLoader *images = nullptr;                 // pictures: read cached, request the missing
};

// What a row may ask of the list that shows it.
class HistoryItemHost {
public:
    virtual ~HistoryItemHost() = default;
    // The row of `key` changed by itself (a player's position, a download): repaint it, laid out
    // again when its size may have changed. Coalesced and run after the current event.
    virtual void itemChanged(const QString &key, bool relayout) = 0;
    // The widget dialogs, menus and toasts of a row open over.
    [[nodiscard]] virtual QWidget *hostWidget() = 0;
    // The pictures the rows paint from, for a click that asks for one; none when the list shows none.
    [[nodiscard]] virtual ImageLoader *images() { return nullptr; }
};

// One row of the painted message history: a view object, not a widget. It computes its height
// for a width (kept until the width changes or the row is told its content changed), paints at
// its own origin and says what lies under a point. The list lays out only the rows it exposes;
// the others count with a guess of the list's own.
class HistoryItem {
public:
    virtual ~HistoryItem() = default;

    // The row's identity for the scroll anchor and for updates: stable while the row shows the
    // same thing ("m:<message key>", "d:<date>", "typing").
    [[nodiscard]] virtual QString anchorKey() const = 0;

    // The exact height at `width`, laying the row out when needed.
    int heightForWidth(int width)
    {
        if (width != _laidOutWidth) {
            _height = layout(width);
            _laidOutWidth = width;
        }
        return _height;
    }
    [[nodiscard]] bool isLaidOutFor(int width) const { return width == _laidOutWidth; }
    // Forget the layout: the content changed.
    void invalidateLayout() { _laidOutWidth = -1; }

    // Paints the row laid out for the current width, its top-left corner at (0, 0).
    virtual void paint(QPainter &painter, const HistoryPaintContext &context) const = 0;
    [[nodiscard]] virtual HistoryHit hitTest(QPointF pos, bool hovered) const
    {
        Q_UNUSED(pos);
        Q_UNUSED(hovered);
        return {HistoryHit::Kind::Row};
    }
    // The row's selectable text (the part `HistoryTextSelection` offsets count in).
    [[nodiscard]] virtual QString selectableText() const { return {}; }
    // The box of the bubble in row coordinates (where a long press opens the menu); empty when
    // the row has none.
    [[nodiscard]] virtual QRectF bubbleRect() const { return {}; }
    // The row moves by itself (the typing dots) while it is shown.
    [[nodiscard]] virtual bool animates() const { return false; }
    // Selected or not while the row shows a selection mark; none without one.
    [[nodiscard]] virtual std::optional<bool> selectionMark() const { return std::nullopt; }
    // A menu may open on the row (right-click, long press).
    [[nodiscard]] virtual bool hasMenu() const { return false; }
    // The row is in selection mode: a tap anywhere on it selects or unselects it.
    [[nodiscard]] virtual bool tapSelects() const { return false; }

    // A click on what `hit` names, handled by the row's own callbacks (links and numbers are the
    // list's: it hands them on as signals).
    virtual void activate(const HistoryHit &hit) { Q_UNUSED(hit); }
    // Opens the row's menu at `globalPos` (window coordinates of the screen).
    virtual void openMenu(QPoint globalPos) { Q_UNUSED(globalPos); }
    // A right-click at `pos` (row coordinates) on a piece with a menu of its own: true when that
    // menu opened, so the row's menu does not.
    virtual bool openPieceMenu(QPointF pos, QPoint globalPos)
    {
        Q_UNUSED(pos);
        Q_UNUSED(globalPos);
        return false;
    }

    // Set by the list that shows the row; null while it is shown nowhere.
    void setHost(HistoryItemHost *host) { _host = host; }
    [[nodiscard]] HistoryItemHost *host() const { return _host; }

protected:
    // Lays the row out for `width` and returns its height.
    virtual int layout(int width) = 0;

private:
    int _laidOutWidth = -1;
    int _height = 0;
    HistoryItemHost *_host = nullptr;
};
