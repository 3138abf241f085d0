/*
 * Turns one message into a chat row, from its pieces and their geometry to painting, hits and
 * clicks. The constructor settles only the side and the corners; the first layout runs prepare,
 * which builds the pieces once, and each layout works out the geometry in _g afresh. Painting and
 * hit tests only read that geometry, so they need a layout first. hitTest names what lies under a
 * point, and activate takes that hit to a callback, the full text, or the attachment or card
 * section. Those sections report their changes to the host under the row's anchor key.
 */
#include "widgets/history/message_bubble.h"

#include "core/media/image_loader.h"
#include "utils/avatar_utils.h"
#include "utils/display_text.h"
#include "utils/text_cap.h"
#include "utils/text_formatting.h"
#include "widgets/desktop_chat_list_item_shell.h"
#include "widgets/full_text_view.h"
#include "widgets/history/bubble_frame.h"
#include "widgets/history/bubble_glyphs.h"
#include "widgets/history/message_bubble_style.h"
#include "widgets/kept_lines.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QSet>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

using namespace MessageBubbleRules;
using S = MessageBubbleStyle;

namespace {

// The fonts are the same in both themes: layout reads the light style, paint the current one.
const MessageBubbleStyle &layoutStyle()
{
    return MessageBubbleStyle::forTheme(false);
}

double textWidth(const QFont &font, const QString &text)
{
    // Rounded up to a whole pixel, so a box made from this width is not narrower than the measured
    // text.
    return std::ceil(QFontMetricsF(font).horizontalAdvance(text));
}

double lineHeightOf(const QFont &font)
{
    return std::ceil(QFontMetricsF(font).height());
}

QString elided(const QFont &font, const QString &text, double width)
{
    // In a very narrow bubble the sender's name can be left with less than no room, so a negative
    // width counts as zero.
    return QFontMetricsF(font).elidedText(capLineText(text), Qt::ElideRight, std::max(0.0, width));
}

// The hit value of the "Read more" line under a cut text.
constexpr QLatin1String kReadMoreAction("read_more");

// A picture from the loader covering `box` (cropped to fill), or false when it is not there yet
// (it is then asked for) or cannot be had.
bool paintPicture(QPainter &p, const HistoryPaintContext &context, const QString &source, int decodeSide, const QRectF &box)
{
    // Without a source or a loader the answer is the same as for a picture still loading, so
    // callers need only one fallback.
    if (source.isEmpty() || !context.images)
        return false;
    const QSize size(decodeSide, decodeSide);
    const QImage picture = context.images->cached(source, size);
    if (picture.isNull()) {
        // The caller draws its fallback in this pass; the picture is found by a later paint, once
        // the loader has it cached at this size.
        context.images->request(source, size);
        return false;
    }
    // A 200 by 100 picture in a 40 by 40 box is scaled to 80 by 40 and centred, so 20 pixels fall
    // outside on the left and on the right, where the clip cuts them off.
    const QSizeF scaled = QSizeF(picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
    p.save();
    p.setClipRect(box, Qt::IntersectClip);
    p.drawImage(target, picture);
    p.restore();
    return true;
}

BubbleGlyph glyphFor(DeliveryMark mark)
{
    // Read and Delivered share one glyph and are told apart only by the colour paintMeta picks.
    // Sent leaves the switch and takes the single tick at the end.
    switch (mark) {
    case DeliveryMark::Clock:
        return BubbleGlyph::clock;
    case DeliveryMark::Failed:
        return BubbleGlyph::errorOutline;
    case DeliveryMark::Read:
    case DeliveryMark::Delivered:
        return BubbleGlyph::doubleTick;
    case DeliveryMark::Sent:
        break;
    }
    return BubbleGlyph::singleTick;
}

// Layout reserves room with these sizes and the painting code steps over the same ones, so a
// change here moves both together. The bar's width also serves the reply quote.
constexpr double kStripBar = 3;
constexpr double kStripInset = 8;
constexpr double kStripPicture = 40;
constexpr double kStripIcon = 26;
constexpr double kGroupIcon = 22;

} // namespace

// ---- ConversationMessages ----

ConversationMessages::ConversationMessages(const QList<Message> &window)
{
    // Two passes are needed because a reply comes after the message it quotes: the quoted ids must
    // all be known before the messages are picked. Only quoted messages and those with attachments
    // are copied, not the whole window.
    QSet<qint64> quotedIds;
    for (const Message &m : window) {
        if (m.replyToId)
            quotedIds.insert(*m.replyToId);
        if (!m.attachments.isEmpty())
            _withAttachments.append(m);
    }
    // The first of a repeated id, as the window's lookups find it.
    for (const Message &m : window)
        if (quotedIds.contains(m.id) && !_quoted.contains(m.id))
            _quoted.insert(m.id, m);
}

const Message *ConversationMessages::findQuoted(qint64 id) const
{
    // The pointer leads into this object's own table, so it may be used only while this object
    // lives. Null means that the window held no message with that id when this was built, or that
    // no reply in it quoted it.
    const auto it = _quoted.constFind(id);
    return it == _quoted.constEnd() ? nullptr : &*it;
}

// ---- Preparing ----

MessageBubble::MessageBubble(MessageBubbleInputs inputs) : _in(std::move(inputs))
{
    const Message &m = _in.message;
    // Set before the system message returns, so the side is known for every kind of message.
    _mine = m.senderId == _in.currentUserId;
    if (m.isSystem)
        return;
    // The neighbours are read here to settle both cluster flags, and the corners are then made
    // from the flags. A bubble whose neighbours change has to be built again to get new corners.
    _continuation = bubbleContinuation(m, _in.previousMessage, _in.currentUserId, _in.isGroupChat);
    _nextContinues = nextContinuesCluster(m, _in.nextMessage, _in.currentUserId, _in.isGroupChat);
    _corners = bubbleCorners(_mine, _continuation, _nextContinues);
}

void MessageBubble::prepare()
{
    // Parsing, link search and names wait until the row first comes into view: a history of
    // thousands of messages is built without doing any of it.
    if (_prepared)
        return;
    // Layout calls this each time, for instance on every new width, and only the first call does
    // the work. The pieces made here are not refreshed by a later layout.
    _prepared = true;
    // Links, markup and the layout work on the part of a long body a bubble shows; "Read more"
    // opens the rest. The message itself keeps the whole text for copying and forwarding.
    _bodyCut = exceedsDisplayCap(_in.message.body);
    std::optional<Message> cutCopy;
    if (_bodyCut) {
        cutCopy = _in.message;
        cutCopy->body = capDisplayText(_in.message.body);
    }
    // Refers to the shortened copy when there is one, so that copy has to live until the end of
    // this function, where prepareText still reads it. The full message stays in use for
    // everything but the body.
    const Message &shown = cutCopy ? *cutCopy : _in.message;
    const Message &m = _in.message;
    if (m.isSystem) {
        // A system message is only its pill of text. It gets no sender, quote, strips, cards or
        // time, and layoutSystem reads none of them.
        prepareText(shown);
        return;
    }
    // Found before the cards and the text are prepared, since both take it as input. The search
    // runs on the shortened body, so a link that lies wholly past the cut is not found.
    _specialLink = parseFirstCorvessaSpecialLink(shown.body, _in.webHosts);

    if (showGroupSenderRow(m, _mine, _in.isGroupChat, _continuation)) {
        SenderRow row;
        // The channel speaks in place of its admin only when all three conditions hold; otherwise
        // the sender's own name is shown. The colour is left unset on this path, and
        // paintSenderRow then falls back to the muted text colour.
        if (_in.isChannel && _in.senderIsChannelAdmin && _in.channelName) {
            row.name = *_in.channelName;
            row.avatarName = *_in.channelName;
        } else {
            row.name = resolveSenderName(m.sender, m.senderId, _in.contactNames.get(), _in.contacts);
            row.color = colorForSender(m.sender, m.senderId);
            row.avatarName = senderFallbackName(m.sender);
            row.avatarUrl = m.sender ? m.sender->avatarUrl.value_or(QString()) : QString();
        }
        _senderRow = row;
    }

    // A message deleted for everyone is only its tombstone: what it answered and referred to
    // went with it.
    if (m.replyToId && !m.isDeleted) {
        ReplyQuoteInputs quote;
        // Null when the bubble has no shared window or the quoted message is not in it. The quote
        // is still prepared in that case, from the reply and the other inputs.
        quote.quoted = _in.conversationMessages ? _in.conversationMessages->findQuoted(*m.replyToId) : nullptr;
        quote.currentUserId = _in.currentUserId;
        quote.isMine = _mine;
        quote.isGroupChat = _in.isGroupChat;
        quote.peerName = _in.peerName;
        quote.contactNames = _in.contactNames.get();
        _quote = replyQuoteContent(m, quote);
    }
    if (hasReferencedStatus(m) && !m.isDeleted) {
        const ReferenceStripContent content = referencedStatusContent(m);
        // A tap needs both a status that can be opened and a callback to open it; without either,
        // hitTest reports the strip as plain bubble. The three empty values at the end are filled
        // in by layout.
        _strips.append({HistoryHit::Kind::StatusStrip, content, content.tappable && bool(_in.callbacks.onOpenReferencedStatus), {}, {}, {}});
    }
    if (hasReferencedGroup(m) && !m.isDeleted) {
        const ReferenceStripContent content = referencedGroupContent(m);
        _strips.append({HistoryHit::Kind::GroupStrip, content, bool(_in.callbacks.onOpenReferencedGroup), {}, {}, {}});
    }
    for (const Reaction &reaction : m.reactions)
        _reactions.append(reaction.emoji);
    if (!m.isDeleted && !m.attachments.isEmpty()) {
        // The section gets a pointer into _in, and the notifiers set below hold this, so the
        // bubble has to stay at its address for as long as its sections live.
        _section = std::make_unique<MessageAttachmentSection>(m, &_in.media, anchorKey());
        // Message rules may leave the section without tiles, as for a view-once placeholder.
        // Dropping it here lets layout, painting and hit tests ask only whether the pointer is
        // set.
        if (_section->isEmpty())
            _section.reset();
        else
            _section->setChangeNotifier([this](bool relayout) {
                // A tile may report a change while the row has no host; the report is then
                // dropped.
                if (host())
                    host()->itemChanged(anchorKey(), relayout);
            });
    }
    _cards = std::make_unique<MessageCardSection>(
        MessageCardSection::Inputs{&m, _mine, _specialLink, _in.media.cards, anchorKey(), &_in.media.cardKinds, _in.isGroupChat});
    // Dropped when empty for the same reason as the attachment section: a set pointer means that
    // there is something to lay out, paint and hit.
    if (_cards->isEmpty())
        _cards.reset();
    else
        _cards->setChangeNotifier([this](bool relayout) {
            if (host())
                host()->itemChanged(anchorKey(), relayout);
        });
    // Runs after the special link has been looked for, because the body text and the place of the
    // time both depend on it.
    prepareText(shown);
    prepareMeta();
}

MessageBubble::~MessageBubble() = default;

QString MessageBubble::anchorKeyFor(const Message &message)
{
    // One allocation: a long history makes a key per message each time it is handed over.
    if (message.id > 0 || !message.clientId) {
        // The prefix takes 2 characters and a 64-bit number at most 20 with its sign, so 22 of the
        // 24 are used at worst. Id 42 gives "m:42". The conversion writes no closing zero, which
        // is why the length is taken from the end pointer.
        std::array<char, 24> key{'m', ':'};
        const char *end = std::to_chars(key.data() + 2, key.data() + key.size(), message.id).ptr;
        return QString::fromLatin1(key.data(), end - key.data());
    }
    // A message without a positive id is known by its client id. Once it gets a positive id its
    // key changes, so whoever looks for its row at that moment needs the key it was shown under.
    return QStringLiteral("m:c:") + *message.clientId;
}

QString MessageBubble::senderName() const
{
    // Empty until prepare has run, and afterwards too when the bubble shows no sender row.
    return _senderRow ? _senderRow->name : QString();
}

void MessageBubble::prepareText(const Message &m)
{
    const S &style = layoutStyle();
    if (m.isSystem) {
        _text = BubbleTextBlock(sanitizeDisplayText(m.body), {}, {}, style.system, style.systemLineHeight, true);
        return;
    }
    // The resolved text, not the raw body, decides whether a body is shown at all and whether the
    // time can share its last line.
    const QString resolved = resolvedBodyText(m, _specialLink);
    _showBody = shouldShowMessageBody(m, resolved);
    _richContent = messageHasRichContent(m, _specialLink);
    // A cut text ends in "Read more" on a line of its own: the time goes below that.
    _inlineMeta = !_bodyCut && useInlineMetaShrinkWrap(m, resolved, _specialLink);
    // The text block stays empty here; layout, painting and hit tests look at _showBody before
    // they treat it as a body.
    if (!_showBody)
        return;
    // The ellipsis (U+2026) is added before parsing, so it belongs to the formatted text and the
    // run positions below already count it.
    const TextFormatting::FormattedText formatted =
        TextFormatting::parseFormattedText(_bodyCut ? resolved + QChar(0x2026) : resolved, QTextCharFormat());
    QList<QTextLayout::FormatRange> formats;
    QList<BubbleTextBlock::Link> links;
    // Links are searched run by run, so a marker splits a link and a link keeps its run's style.
    for (const QTextLayout::FormatRange &run : formatted.formats) {
        // Matches are counted from the start of the run, so run.start is added back to each
        // position. In a run that starts at 10, a match from 3 to 8 becomes a link from 13 to 18,
        // and 10 to 13 keeps the run's own format.
        const QString runText = formatted.text.mid(run.start, run.length);
        const QList<ClickableMatch> matches = findClickableMatches(runText);
        int cursor = 0;
        for (const ClickableMatch &match : matches) {
            if (match.start > cursor)
                formats.append({run.start + cursor, static_cast<int>(match.start) - cursor, run.format});
            QTextCharFormat linkFormat = run.format;
            linkFormat.setForeground(QColor::fromRgba(0xFF008069));
            linkFormat.setFontUnderline(true);
            const int start = run.start + static_cast<int>(match.start);
            const int length = static_cast<int>(match.end - match.start);
            formats.append({start, length, linkFormat});
            const bool phone = match.kind == ClickableMatch::Kind::Phone;
            // A phone link carries the normalized number as its value while the text on screen
            // stays as it was typed. A web link carries the matched text itself.
            links.append({start, start + length, phone ? HistoryHit::Kind::Phone : HistoryHit::Kind::Url,
                          phone ? normalizePhoneNumber(match.text) : match.text});
            cursor = static_cast<int>(match.end);
        }
        // What follows the last match keeps the run's format; with no match the cursor is still 0
        // and this covers the whole run.
        if (cursor < run.length)
            formats.append({run.start + cursor, run.length - cursor, run.format});
    }
    _text = BubbleTextBlock(formatted.text, formats, links, style.body, style.bodyLineHeight);
}

void MessageBubble::prepareMeta()
{
    const Message &m = _in.message;
    // Made once and kept, so metaSize measures the same string that paintMeta draws, prefix
    // included.
    _timeText = metaTimeText(m.createdAt);
    // The service has been failing it for a while: the user sees that it is still being tried.
    if (m.sendState == SendState::Retrying)
        _timeText = QStringLiteral("Retrying… ") + _timeText;
    _edited = m.editedAt.has_value();
    _mark = MessageBubbleRules::deliveryMark(m);
}

// ---- Layout ----

QSizeF MessageBubble::metaSize(double *baseline) const
{
    const S &style = layoutStyle();
    const QFontMetricsF time(style.meta);
    // The width adds up in the order paintMeta draws: "Edited" and 4 pixels, the time, then 4
    // pixels and the tick on own messages. A piece added or resized in one place has to change in
    // the other as well.
    double width = std::ceil(shapedWidth(_timeText, style.meta));
    // The tallest piece sets the height and the time is centred in it. With a time 12 high whose
    // ascent is 9, in a row 16 high, the baseline lies at (16 - 12) / 2 + 9 = 11.
    double height = time.height();
    if (_edited) {
        width += std::ceil(shapedWidth(QStringLiteral("Edited"), style.edited)) + 4;
        height = std::max(height, QFontMetricsF(style.edited).height());
    }
    if (_mine) {
        width += 4 + S::kTickSize;
        height = std::max(height, S::kTickSize);
    }
    *baseline = (height - time.height()) / 2 + time.ascent();
    return {width, std::ceil(height)};
}

int MessageBubble::layoutSystem(int width)
{
    // The 20 is the pill's own padding, 10 on either side, and the 32 keeps at least 16 clear
    // outside it. In a row 400 wide the text gets up to 348 and the pill up to 368. The floor of 1
    // covers rows narrower than the margins.
    const double maxText = std::max(1.0, width - 32.0 - 20.0);
    const QSizeF size = _text.layout(maxText);
    const QSizeF pill(size.width() + 20, size.height() + 6);
    // The pill starts 2 pixels down and the returned height adds 4, so 2 pixels stay free below it
    // as well: a pill 26 high makes a row of 30.
    _g.systemPill = QRectF((width - pill.width()) / 2, 2, pill.width(), pill.height());
    _g.text = _g.systemPill.topLeft() + QPointF(10, 3);
    return static_cast<int>(std::ceil(pill.height() + 4));
}

int MessageBubble::layout(int width)
{
    prepare();
    // Cleared on each pass, so a piece that is missing this time leaves an empty rectangle and not
    // the place it had at an earlier width.
    _g = {};
    if (_in.message.isSystem)
        return layoutSystem(width);
    const S &style = layoutStyle();
    const Message &m = _in.message;
    const double maxWidth = DesktopChatMetrics::bubbleMaxWidth(width);
    const double innerMax = std::max(1.0, maxWidth - 2 * S::kPaddingH);
    double y = bubbleTopMargin(_continuation);

    // Strips above the bubble; their x is set once the column's width is known.
    double columnWidth = 0;
    const double stripTitleH = lineHeightOf(style.stripTitle);
    const double stripLineH = lineHeightOf(style.stripLineFont);
    for (Strip &strip : _strips) {
        const bool status = strip.kind == HistoryHit::Kind::StatusStrip;
        const double lead = status ? (strip.content.pictureUrl ? kStripPicture : kStripIcon + 4) : kGroupIcon;
        // With a largest bubble width of 400, a status strip with a picture leaves 400 - 3 - 16 -
        // 40 - 8 = 333 for its text. With an icon the lead is 30 and the text gets 343.
        const double textMax = std::max(1.0, maxWidth - kStripBar - 2 * kStripInset - lead - 8);
        strip.lines = elidedLines(strip.content.line, style.stripLineFont, textMax, 2);
        // The strip is as wide as the wider of its title and its lines. The title is held to the
        // room first, so a long one is elided and does not stretch the strip.
        const double textW = std::max(std::min(textWidth(style.stripTitle, strip.content.title), textMax), widestLine(strip.lines, style.stripLineFont));
        strip.title = elided(style.stripTitle, strip.content.title, textW);
        // The icon's extra 4 pixels are a gap beside it, so they count in the width above but not
        // in the height.
        const double leadH = status ? (strip.content.pictureUrl ? kStripPicture : kStripIcon) : kGroupIcon;
        const double h = 2 * kStripInset + std::max(leadH, stripTitleH + 2 + stripLineH * strip.lines.size());
        const double w = std::min(maxWidth, kStripBar + 2 * kStripInset + lead + 8 + textW);
        strip.rect = QRectF(0, y, w, h);
        columnWidth = std::max(columnWidth, w);
        y += h + S::kStripBelow;
    }

    // The bubble's pieces, in bubble coordinates.
    const double bubbleTop = y;
    // From here on y is counted from the bubble's top and x from its left edge. The bubble's place
    // in the row depends on its final width, so the move to row coordinates comes after all pieces
    // are measured.
    double cy = S::kPaddingV;
    double contentW = 0;
    if (_senderRow) {
        // The name gives way, not the avatar: what the avatar and its gap leave of the inner width
        // is the most the name may take.
        const double nameW = std::min(textWidth(style.senderName, _senderRow->name), innerMax - S::kSenderAvatar - S::kSenderGap);
        _g.senderNameText = elided(style.senderName, _senderRow->name, nameW);
        _g.senderAvatar = QRectF(S::kPaddingH, cy, S::kSenderAvatar, S::kSenderAvatar);
        const double nameH = lineHeightOf(style.senderName);
        _g.senderName = QRectF(S::kPaddingH + S::kSenderAvatar + S::kSenderGap, cy + (S::kSenderAvatar - nameH) / 2, nameW, nameH);
        contentW = S::kSenderAvatar + S::kSenderGap + nameW;
        cy += S::kSenderAvatar + S::kSenderBelow;
    }
    if (_quote) {
        const bool picture = _quote->thumbnail.hasPicture;
        // Room after the text: a gap of 6 and the thumbnail when there is one, otherwise plain
        // padding of 8.
        const double right = picture ? 6 + S::kQuoteThumb : 8;
        const double textMax = std::max(1.0, innerMax - kStripBar - 8 - right);
        _g.quoteName = elided(style.quoteName, _quote->name, textMax);
        _g.quoteLines = elidedLines(_quote->text, style.quoteBody, textMax, 2);
        const double textW = std::max(textWidth(style.quoteName, _g.quoteName), widestLine(_g.quoteLines, style.quoteBody));
        // Padding of 6 above and below, 2 between the name and the body, and at most two body
        // lines. A thumbnail may make the box taller, and paintQuote then centres the text in it.
        double h = 6 + lineHeightOf(style.quoteName) + 2 + lineHeightOf(style.quoteBody) * _g.quoteLines.size() + 6;
        if (picture)
            h = std::max(h, S::kQuoteThumb);
        const double w = kStripBar + 8 + textW + right;
        _g.quote = QRectF(S::kPaddingH, cy, w, h);
        contentW = std::max(contentW, w);
        cy += h + S::kQuoteBelow;
    }
    double sectionTop = 0;
    if (_section) {
        // Kept because the section lays itself out from its own origin; it is moved here once the
        // bubble's place is known.
        sectionTop = cy;
        const QSizeF size = _section->layout(innerMax);
        contentW = std::max(contentW, size.width());
        cy += size.height();
    }
    double cardsTop = 0;
    if (_cards) {
        cardsTop = cy;
        const QSizeF size = _cards->layout(innerMax);
        contentW = std::max(contentW, size.width());
        cy += size.height();
    }
    // Pieces drawn above the text (attachments, cards, previews) push it down by a gap; a coin
    // transfer alone does not.
    const bool gapAbove = !m.attachments.isEmpty() || m.parts.has<Location>() || m.parts.has<SharedContact>()
        || m.messageType == QStringLiteral("poll") || m.parts.has<CallCard>() || m.parts.has<LinkPreview>()
        || (_specialLink && _specialLink->kind == CorvessaChatLinkKind::worldFeed);
    double textW = 0;
    double textTop = 0;
    if (m.isDeleted) {
        cy += gapAbove ? S::kRichGap : 0;
        const double h = std::max(16.0, lineHeightOf(style.deleted));
        // The 16 is the icon and the 6 its gap to the text. Painting starts the text 22 pixels in,
        // so the two places have to agree.
        const double w = 16 + 6 + textWidth(style.deleted, QStringLiteral("This message was deleted"));
        _g.deleted = QRectF(0, cy, w, h);
        textW = w;
        cy += h;
    } else if (_showBody) {
        cy += gapAbove ? S::kRichGap : 0;
        textTop = cy;
        QSizeF size;
        if (_inlineMeta) {
            double baseline = 0;
            const QSizeF meta = metaSize(&baseline);
            // The text block is given the size and baseline of the time, so it can keep room for
            // it at the end of the text and the returned size covers both.
            size = _text.layout(innerMax, meta, baseline, S::kInlineMetaGap);
            // This place is counted from the text's origin, not the bubble's. It is moved along
            // with the text further down, when the text's x is known.
            _g.meta = QRectF(_text.trailingPos(), meta);
        } else {
            size = _text.layout(innerMax);
        }
        textW = size.width();
        cy += size.height();
        if (_bodyCut) {
            // The line may be wider than the cut text above it, so it counts towards the text's
            // width too.
            const double w = std::min(innerMax, textWidth(style.readMore, readMoreLabel()));
            _g.readMore = QRectF(0, cy, w, lineHeightOf(style.readMore));
            textW = std::max(textW, w);
            cy += _g.readMore.height();
        }
    }
    contentW = std::max(contentW, textW);
    double baseline = 0;
    const QSizeF meta = metaSize(&baseline);
    if (!_inlineMeta) {
        cy += S::kMetaAbove;
        // The time may be the widest piece, as under a very short text, so the content width has
        // to take it in before the time is lined up against its right edge.
        contentW = std::max(contentW, meta.width());
        _g.meta = QRectF(_mine ? S::kPaddingH + contentW - meta.width() : S::kPaddingH, cy, meta.width(), meta.height());
        cy += meta.height();
    }
    cy += S::kPaddingV;
    const double bubbleW = std::ceil(contentW + 2 * S::kPaddingH);
    // Own messages line their pieces up at the end edge, others' at the start.
    const double textX = _mine ? S::kPaddingH + contentW - textW : S::kPaddingH;
    if (m.isDeleted)
        _g.deleted.moveLeft(textX);
    else if (_showBody) {
        // The time is moved after the text's origin is set, since its place was counted from that
        // origin.
        _g.text = QPointF(textX, textTop);
        if (_inlineMeta)
            _g.meta.translate(_g.text);
        if (!_g.readMore.isNull())
            _g.readMore.moveLeft(textX);
    }
    // The column is as wide as its widest part, be it a strip, the bubble or the chips, and the
    // narrower parts are lined up against one edge of it.
    columnWidth = std::max(columnWidth, bubbleW);

    // Reaction chips, wrapped within the room the side paddings leave.
    const QFontMetricsF chipFont(style.reaction);
    const double chipH = std::ceil(chipFont.height() + 2 * S::kChipPadV);
    const double chipsMax = std::max(1.0, maxWidth - S::kReactionsFar - S::kReactionsNear);
    QList<QRectF> chips;
    double cx = 0;
    double rowTop = 0;
    double chipsW = 0;
    for (const QString &emoji : _reactions) {
        const double w = std::ceil(shapedWidth(emoji, style.reaction) + 2 * S::kChipPadH);
        // A chip that would pass the room starts a new line, except at the start of a line, where
        // an overlong chip stays and leaves no empty line above it. With a room of 100, chips 40
        // wide and a spacing of 4, the first two land at 0 and 44; the third would end at 128, so
        // it wraps.
        if (cx > 0 && cx + w > chipsMax) {
            cx = 0;
            rowTop += chipH;
        }
        chips.append(QRectF(cx, rowTop, w, chipH));
        // Taken before the spacing is added, so the gap after a line's last chip does not widen
        // the column.
        chipsW = std::max(chipsW, cx + w);
        cx += w + S::kReactionSpacing;
    }
    if (!chips.isEmpty())
        columnWidth = std::max(columnWidth, chipsW + S::kReactionsFar + S::kReactionsNear);

    // Place the column: at the right edge for own messages, the left for others'.
    const double columnX = _mine ? width - S::kSideMargin - columnWidth : S::kSideMargin;
    // In a column 300 wide, a piece 100 wide starts 200 in on an own message and at the column's
    // left edge on another's.
    const auto alignX = [&](double w) { return _mine ? columnX + columnWidth - w : columnX; };
    for (Strip &strip : _strips)
        strip.rect.moveLeft(alignX(strip.rect.width()));
    const QPointF bubbleOrigin(alignX(bubbleW), bubbleTop);
    _g.bubble = QRectF(bubbleOrigin, QSizeF(bubbleW, cy));
    // Moves the bubble's pieces to row coordinates, which painting and hit tests use. A new
    // rectangle laid out in bubble coordinates has to join this list, or it stays near the row's
    // top left.
    for (QRectF *r : {&_g.senderAvatar, &_g.senderName, &_g.quote, &_g.deleted, &_g.meta, &_g.readMore})
        if (!r->isNull())
            r->translate(bubbleOrigin);
    _g.text += bubbleOrigin;
    if (_section)
        _section->translate(bubbleOrigin + QPointF(S::kPaddingH, sectionTop));
    if (_cards)
        _cards->translate(bubbleOrigin + QPointF(S::kPaddingH, cardsTop));
    // Derived from the time's final place, so it has to come after the move above. For other
    // people's messages it stays empty, and hitTest then skips it.
    if (_mine && !_g.meta.isEmpty())
        _g.mark = QRectF(_g.meta.right() - S::kTickSize, _g.meta.center().y() - S::kTickSize / 2, S::kTickSize, S::kTickSize);
    // The selection circle and the hover chevron share one corner, and the mode decides which of
    // the two sizes the box gets.
    const QSizeF indicator = _in.selectionMode ? QSizeF(S::kSelectionCircle, S::kSelectionCircle) : QSizeF(DesktopHoverChevron::boxSize(true));
    _g.indicator = QRectF(_g.bubble.right() - S::kIndicatorInset - indicator.width(), _g.bubble.top() + S::kIndicatorInset, indicator.width(),
                          indicator.height());
    double bottom = _g.bubble.bottom();
    if (!chips.isEmpty()) {
        const double chipsX = _mine ? columnX + columnWidth - S::kReactionsNear - chipsW : columnX + S::kReactionsNear;
        const double chipsY = bottom + S::kReactionsTop;
        for (const QRectF &chip : chips)
            _g.chips.append(chip.translated(chipsX, chipsY));
        // The offset of the last chip line plus one chip height: two lines of chips 24 high reach
        // 48 below their top.
        bottom = chipsY + rowTop + chipH;
    }
    return static_cast<int>(std::ceil(bottom));
}

// ---- Paint ----

void MessageBubble::paint(QPainter &painter, const HistoryPaintContext &context) const
{
    const S &style = S::forTheme(context.dark);
    if (_in.message.isSystem) {
        paintSystem(painter, style, context);
        return;
    }
    // Strips lie above the bubble, so they are drawn before the clip to its shape is set.
    for (const Strip &strip : _strips)
        paintStrip(painter, style, strip, context);
    paintFrame(painter, style);
    painter.save();
    // Only pictures, cards and the selection and hover marks reach into the rounded corners; the
    // rest keeps inside the paddings, where a clip path would only cost time.
    if (_section || _cards || _in.selectionMode || context.chevronOpacity > 0)
        painter.setClipPath(roundedBubblePath(_g.bubble, _corners), Qt::IntersectClip);
    paintSenderRow(painter, style, context);
    paintQuote(painter, style, context);
    if (_section)
        _section->paint(painter, context, style);
    if (_cards)
        _cards->paint(painter, context);
    if (_in.message.isDeleted) {
        const QColor color = _mine ? style.deletedOwn : style.deletedOther;
        const QRectF icon(_g.deleted.left(), _g.deleted.center().y() - 8, 16, 16);
        BubbleGlyphs::paint(painter, BubbleGlyph::infoOutline, icon, color);
        painter.setPen(color);
        drawShapedLine(painter, _g.deleted.adjusted(22, 0, 0, 0), Qt::AlignLeft, QStringLiteral("This message was deleted"), style.deleted);
    } else if (_showBody) {
        QColor selection = style.accent;
        selection.setAlphaF(0.35F);
        _text.paint(painter, _g.text, style.bodyText, context.selection, selection);
        if (!_g.readMore.isNull()) {
            painter.setPen(style.accent);
            drawShapedLine(painter, _g.readMore, Qt::AlignLeft, readMoreLabel(), style.readMore);
        }
    }
    paintMeta(painter, style);
    // Laid over the text and pictures but drawn before the indicator, so the selection circle
    // keeps its own colours.
    if (_in.selectionMode && _in.isSelected)
        painter.fillRect(_g.bubble, _mine ? style.selectedTintOwn : style.selectedTintOther);
    paintIndicator(painter, style, context);
    // Lifts the bubble's clip before the reactions are drawn; the chips sit below the bubble and
    // would be cut away by it.
    painter.restore();
    paintReactions(painter, style);
}

void MessageBubble::paintSystem(QPainter &painter, const MessageBubbleStyle &style, const HistoryPaintContext &context) const
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(style.systemPill);
    painter.drawRoundedRect(_g.systemPill, 10, 10);
    QColor selection = style.accent;
    selection.setAlphaF(0.35F);
    _text.paint(painter, _g.text, style.systemText, context.selection, selection);
}

void MessageBubble::paintFrame(QPainter &painter, const MessageBubbleStyle &style) const
{
    paintBubbleFrame(painter, BubbleFrame{_g.bubble, _corners, style.bubbleColor(_mine), style.shadow});
    if (_specialLink && _specialLink->kind == CorvessaChatLinkKind::worldFeed) {
        // A shared world-feed post stands out from the chat with an accent rim.
        QColor rim = style.accent;
        rim.setAlphaF(_mine ? 0.55F : 0.85F);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(rim, 1.5));
        painter.setBrush(Qt::NoBrush);
        // Half of the 1.5 pixel pen falls on either side of its path, so the path is drawn in by
        // 0.75 and the rim stays within the bubble's edge.
        painter.drawPath(roundedBubblePath(_g.bubble.adjusted(0.75, 0.75, -0.75, -0.75), _corners));
    }
}

void MessageBubble::paintSenderRow(QPainter &painter, const MessageBubbleStyle &style, const HistoryPaintContext &context) const
{
    if (!_senderRow)
        return;
    const QRectF avatar = _g.senderAvatar;
    painter.save();
    QPainterPath circle;
    circle.addEllipse(avatar);
    painter.setClipPath(circle, Qt::IntersectClip);
    // While the avatar is missing or loading, the circle shows initials on a colour derived from
    // the name, so the row looks complete from its first paint.
    if (!paintPicture(painter, context, _senderRow->avatarUrl, 48, avatar)) {
        painter.fillRect(avatar, AvatarUtils::getColorForName(_senderRow->avatarName));
        const QString initials = AvatarUtils::getInitials(_senderRow->avatarName);
        QFont font = style.senderName;
        // The letters are 0.6 of the circle's radius: a side of 20 would give 6 pixels. At least
        // 1, because a font's pixel size must be above zero.
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(0.6 * S::kSenderAvatar / 2))));
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(avatar, Qt::AlignCenter, initials);
    }
    painter.restore();
    painter.setPen(_senderRow->color.isValid() ? _senderRow->color : style.mutedText);
    drawShapedLine(painter, _g.senderName, Qt::AlignLeft, _g.senderNameText, style.senderName);
}

void MessageBubble::paintQuote(QPainter &painter, const MessageBubbleStyle &style, const HistoryPaintContext &context) const
{
    if (!_quote)
        return;
    const QRectF box = _g.quote;
    painter.save();
    QPainterPath shape;
    shape.addRoundedRect(box, 6, 6);
    // The background, the bar and the thumbnail are plain rectangles; this clip alone gives them
    // the box's rounded corners.
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.fillRect(box, style.quoteBackground);
    painter.fillRect(QRectF(box.left(), box.top(), kStripBar, box.height()), _quote->accent);
    const double nameH = lineHeightOf(style.quoteName);
    const double lineH = lineHeightOf(style.quoteBody);
    const double textH = nameH + 2 + lineH * _g.quoteLines.size();
    // Centres the text when a thumbnail makes the box taller: 30 of text in a box of 50 starts 10
    // down. It does not start less than 6 from the top.
    double y = box.top() + std::max(6.0, (box.height() - textH) / 2);
    const double x = box.left() + kStripBar + 8;
    painter.setPen(_quote->accent);
    drawShapedLine(painter, QRectF(x, y, box.width(), nameH), Qt::AlignLeft, _g.quoteName, style.quoteName);
    y += nameH + 2;
    painter.setPen(style.quoteText);
    for (const QString &line : _g.quoteLines) {
        drawShapedLine(painter, QRectF(x, y, box.width(), lineH), Qt::AlignLeft, line, style.quoteBody);
        y += lineH;
    }
    const QuoteThumbnail &thumb = _quote->thumbnail;
    if (thumb.hasPicture) {
        const QRectF picture(box.right() - S::kQuoteThumb, box.top() + (box.height() - S::kQuoteThumb) / 2, S::kQuoteThumb, S::kQuoteThumb);
        // The network address wins over the local path. With neither, the source is empty,
        // paintPicture returns false and the glyph is drawn.
        const QString source = thumb.networkUrl.value_or(thumb.localPath.value_or(QString()));
        if (!paintPicture(painter, context, source, S::kQuoteDecode, picture)) {
            painter.fillRect(picture, style.surfaceHighest);
            const QRectF icon(picture.center() - QPointF(9, 9), QSizeF(18, 18));
            BubbleGlyphs::paint(painter, thumb.isVideo ? BubbleGlyph::videoCamera : BubbleGlyph::imageOutline, icon, style.onSurfaceVariant);
        }
        // The dark layer and the play sign go over the picture and the fallback alike, so a video
        // is marked as one before its picture arrives.
        if (thumb.isVideo) {
            painter.fillRect(picture, QColor::fromRgba(0x44000000));
            BubbleGlyphs::paint(painter, BubbleGlyph::play, QRectF(picture.center() - QPointF(11, 11), QSizeF(22, 22)), Qt::white);
        }
    }
    painter.restore();
}

void MessageBubble::paintStrip(QPainter &painter, const MessageBubbleStyle &style, const Strip &strip, const HistoryPaintContext &context) const
{
    const QColor accent = _mine ? style.ownStripAccent : style.accent;
    const QRectF box = strip.rect;
    painter.save();
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.fillRect(box, style.stripBackground);
    painter.fillRect(QRectF(box.left(), box.top(), kStripBar, box.height()), accent);
    // From here x has to move by the same bar, inset, lead and gap that layout took off the text's
    // room, or the title and lines would leave the place they were elided for.
    double x = box.left() + kStripBar + kStripInset;
    const double top = box.top() + kStripInset;
    QColor iconColor = accent;
    iconColor.setAlphaF(accent.alphaF() * 0.9F);
    if (strip.kind == HistoryHit::Kind::StatusStrip) {
        if (strip.content.pictureUrl) {
            const QRectF picture(x, top, kStripPicture, kStripPicture);
            painter.save();
            QPainterPath rounded;
            rounded.addRoundedRect(picture, 6, 6);
            painter.setClipPath(rounded, Qt::IntersectClip);
            // Asked with the same size that paintPicture uses. A picture still loading leaves just
            // the strip's background; the glyph appears only once the loader reports a failure.
            const bool failed = context.images && context.images->failed(*strip.content.pictureUrl, QSize(S::kQuoteDecode, S::kQuoteDecode));
            if (!paintPicture(painter, context, *strip.content.pictureUrl, S::kQuoteDecode, picture) && failed)
                BubbleGlyphs::paint(painter, BubbleGlyph::imageOutline, QRectF(picture.center() - QPointF(14, 14), QSizeF(28, 28)),
                                    style.onSurfaceVariant);
            painter.restore();
            x += kStripPicture;
        } else {
            BubbleGlyphs::paint(painter, strip.content.expired ? BubbleGlyph::hourglassDisabled : BubbleGlyph::stories,
                                QRectF(x, top, kStripIcon, kStripIcon), iconColor);
            x += kStripIcon + 4;
        }
    } else {
        BubbleGlyphs::paint(painter, BubbleGlyph::groups, QRectF(x, top, kGroupIcon, kGroupIcon), iconColor);
        x += kGroupIcon;
    }
    x += 8;
    const double titleH = lineHeightOf(style.stripTitle);
    const double lineH = lineHeightOf(style.stripLineFont);
    const double width = box.right() - x - kStripInset;
    painter.setPen(accent);
    drawShapedLine(painter, QRectF(x, top, width, titleH), Qt::AlignLeft, strip.title, style.stripTitle);
    painter.setPen(style.stripLine);
    double y = top + titleH + 2;
    for (const QString &line : strip.lines) {
        drawShapedLine(painter, QRectF(x, y, width + 1, lineH), Qt::AlignLeft, line, style.stripLineFont);
        y += lineH;
    }
    painter.restore();
}

void MessageBubble::paintMeta(QPainter &painter, const MessageBubbleStyle &style) const
{
    if (_g.meta.isEmpty())
        return;
    const QColor muted = style.metaColor(_mine);
    double x = _g.meta.left();
    const QRectF row = _g.meta;
    painter.setPen(muted);
    if (_edited) {
        const QString edited = QStringLiteral("Edited");
        const double w = std::ceil(shapedWidth(edited, style.edited));
        drawShapedLine(painter, QRectF(x, row.top(), w + 1, row.height()), Qt::AlignLeft, edited, style.edited);
        x += w + 4;
    }
    const double w = std::ceil(shapedWidth(_timeText, style.meta));
    drawShapedLine(painter, QRectF(x, row.top(), w + 1, row.height()), Qt::AlignLeft, _timeText, style.meta);
    if (!_mine)
        return;
    // Failed and Read have colours of their own; the clock, Sent and Delivered take the colour of
    // the time.
    QColor tick = style.metaColor(true);
    if (_mark == DeliveryMark::Failed)
        tick = style.failedMark;
    else if (_mark == DeliveryMark::Read)
        tick = style.readTicks;
    BubbleGlyphs::paint(painter, glyphFor(_mark), _g.mark, tick);
}

void MessageBubble::paintIndicator(QPainter &painter, const MessageBubbleStyle &style, const HistoryPaintContext &context) const
{
    if (_in.selectionMode) {
        // A change of the mark blends the two looks: the fill grows in or fades out.
        const double t = std::clamp(context.selectionProgress, 0.0, 1.0);
        // A quarter of the way through, a bubble being selected has its fill at 0.25 and one being
        // deselected at 0.75. At the end of the change the values are 1 and 0.
        const double filled = _in.isSelected ? t : 1 - t;
        const QRectF circle = _g.indicator.adjusted(1, 1, -1, -1);
        painter.save();
        painter.setPen(QPen(_mine ? style.circleBorderOwn : style.circleBorderOther, 2));
        painter.setBrush(Qt::NoBrush);
        // The empty ring fades by as much as the fill comes in, so the two cross over and a fully
        // selected circle shows only the fill.
        painter.setOpacity(1 - filled);
        painter.drawEllipse(circle);
        if (filled > 0) {
            painter.setOpacity(filled);
            painter.setPen(QPen(style.accent, 2));
            painter.setBrush(style.accent);
            painter.drawEllipse(circle);
            // The check grows with the fill, from 8.4 pixels at the start through 11.2 halfway to
            // the full 14.
            const double side = 14 * (0.6 + 0.4 * filled);
            BubbleGlyphs::paint(painter, BubbleGlyph::check, QRectF(circle.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), Qt::white);
        }
        painter.restore();
        return;
    }
    if (context.chevronOpacity > 0) {
        painter.save();
        painter.setOpacity(std::clamp(context.chevronOpacity, 0.0, 1.0));
        DesktopHoverChevron::paint(painter, _g.indicator, style.dark, true);
        painter.restore();
    }
}

void MessageBubble::paintReactions(QPainter &painter, const MessageBubbleStyle &style) const
{
    // Chips and reactions are paired by index: layout adds one chip per reaction in the same
    // order, so the list may not change between layout and paint.
    for (int i = 0; i < _g.chips.size(); ++i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(style.chipBackground);
        painter.drawRoundedRect(_g.chips[i], S::kChipRadius, S::kChipRadius);
        painter.setPen(style.bodyText);
        drawShapedLine(painter, _g.chips[i], Qt::AlignHCenter, _reactions[i], style.reaction);
    }
}

// ---- Hits and actions ----

HistoryHit MessageBubble::hitTest(QPointF pos, bool hovered) const
{
    using Kind = HistoryHit::Kind;
    // A system message offers its text and nothing else; beside the pill the hit is the bare row.
    if (_in.message.isSystem) {
        if (!_g.systemPill.contains(pos))
            return {Kind::Row};
        return {Kind::Text, {}, _text.cursorAt(pos - _g.text)};
    }
    // The delivery mark comes first: on a one-line bubble the corner controls reach down to it,
    // and a failed message must stay retryable.
    if (!_g.mark.isEmpty() && _g.mark.adjusted(-2, -2, 2, 2).contains(pos)) {
        if (_mark == DeliveryMark::Failed)
            return {_in.callbacks.onRetry ? Kind::Retry : Kind::Bubble, {}, -1, QStringLiteral("Tap to retry")};
        return {Kind::Bubble, {}, -1, statusTooltip(_in.message)};
    }
    // Without selection mode or a hover the corner shows no control, so the point goes on to
    // whatever lies beneath it.
    if (_g.indicator.contains(pos)) {
        if (_in.selectionMode)
            return {Kind::SelectionCircle};
        if (hovered)
            return {Kind::MenuChevron, {}, -1, QStringLiteral("Message options")};
    }
    if (_quote && _g.quote.contains(pos) && _in.message.replyToId && _in.callbacks.onJumpToMessage)
        return {Kind::ReplyQuote};
    // The strips lie outside the bubble's rectangle, so one that cannot be tapped has to answer
    // Bubble here; further down it would count as the bare row.
    for (const Strip &strip : _strips)
        if (strip.rect.contains(pos))
            return {strip.tappable ? strip.kind : Kind::Bubble};
    // While messages are being selected, tiles, cards and the "Read more" line do not answer, so a
    // click on them counts as one on the bubble.
    if (_section && !_in.selectionMode) {
        const HistoryHit tile = _section->hitTest(pos);
        if (tile.kind != Kind::None)
            return tile;
    }
    if (_cards && !_in.selectionMode) {
        const HistoryHit card = _cards->hitTest(pos);
        if (card.kind != Kind::None)
            return card;
    }
    if (!_g.readMore.isNull() && _g.readMore.contains(pos) && !_in.selectionMode)
        return {Kind::Action, QString(kReadMoreAction)};
    if (_showBody && !_in.message.isDeleted) {
        const QPointF local = pos - _g.text;
        // A link is asked before the plain text it lies in. Its hit carries the text position too,
        // so the caller knows the character as well as the link.
        if (const BubbleTextBlock::Link *link = _text.linkAt(local))
            return {link->kind, link->value, _text.cursorAt(local)};
        const QRectF textBox(_g.text, _text.size());
        if (textBox.contains(pos))
            return {Kind::Text, {}, _text.cursorAt(local)};
    }
    if (_g.bubble.contains(pos))
        return {Kind::Bubble};
    // The chips hang below the bubble's rectangle, so they are checked apart, yet they count as
    // part of the bubble.
    for (const QRectF &chip : _g.chips)
        if (chip.contains(pos))
            return {Kind::Bubble};
    return {Kind::Row};
}

void MessageBubble::activate(const HistoryHit &hit)
{
    const MessageBubbleCallbacks &cb = _in.callbacks;
    // Callbacks are optional, and calling an empty std::function throws, so the plain ones go
    // through this check.
    const auto call = [](const std::function<void()> &f) {
        if (f)
            f();
    };
    switch (hit.kind) {
    case HistoryHit::Kind::Retry:
        call(cb.onRetry);
        break;
    case HistoryHit::Kind::ReplyQuote:
        if (cb.onJumpToMessage && _in.message.replyToId)
            cb.onJumpToMessage(*_in.message.replyToId);
        break;
    case HistoryHit::Kind::StatusStrip:
        call(cb.onOpenReferencedStatus);
        break;
    case HistoryHit::Kind::GroupStrip:
        call(cb.onOpenReferencedGroup);
        break;
    case HistoryHit::Kind::SelectionCircle:
        call(cb.onToggleSelection);
        break;
    case HistoryHit::Kind::MediaTile:
    case HistoryHit::Kind::VoiceButton:
    case HistoryHit::Kind::VoiceWaveform:
    case HistoryHit::Kind::DocumentTile:
    case HistoryHit::Kind::DocumentFolder:
        // A plain click passes no screen position; only openPieceMenu, which has to place a menu,
        // hands one over.
        if (_section)
            _section->activate(hit, tileActions({}));
        break;
    case HistoryHit::Kind::Action:
        // Cards report their taps as Action too, so the bubble's own value is compared first and
        // anything else goes to the cards.
        if (hit.value == kReadMoreAction)
            openFullText();
        else if (_cards)
            _cards->activate(hit, host() ? host()->hostWidget() : nullptr);
        break;
    // Links, text and the menu chevron are among the hits that are not acted on here.
    default:
        break;
    }
}

QString MessageBubble::readMoreLabel()
{
    // Layout measures this label and paint draws it, so both have to take it from here to keep the
    // line's box in step with its text.
    return QStringLiteral("Read more");
}

void MessageBubble::openFullText()
{
    QWidget *widget = host() ? host()->hostWidget() : nullptr;
    // Takes the message's own body, not the shortened copy the bubble was laid out from.
    if (widget)
        openFullTextModal(widget, sanitizeDisplayText(_in.message.body));
}

void MessageBubble::openMenu(QPoint globalPos)
{
    if (_in.message.isSystem || _in.selectionMode || !_in.callbacks.onOpenMenu)
        return;
    _in.callbacks.onOpenMenu(_in.message, globalPos, _mine);
}

bool MessageBubble::openPieceMenu(QPointF pos, QPoint globalPos)
{
    // False when there is no section, when messages are being selected, or when the tile under the
    // point opened nothing.
    return _section && !_in.selectionMode && _section->openMenu(pos, tileActions(globalPos));
}

AttachmentTileActions MessageBubble::tileActions(QPoint globalPos)
{
    AttachmentTileActions actions;
    actions.widget = host() ? host()->hostWidget() : nullptr;
    actions.globalPos = globalPos;
    // Both functions hold this, so the actions must not be kept beyond the life of the bubble.
    actions.openInGallery = [this](const MessageAttachment &tapped) { openAttachmentInGallery(tapped); };
    actions.loadHeldPicture = [this](const QString &source) {
        ImageLoader *images = host() ? host()->images() : nullptr;
        if (!images || !images->awaitsClick(source))
            return false;
        images->allowSource(source);
        // Asks for a repaint without a new layout. The next paint requests the picture again, now
        // that its source is allowed.
        host()->itemChanged(anchorKey(), false);
        return true;
    };
    return actions;
}

void MessageBubble::openAttachmentInGallery(const MessageAttachment &tapped)
{
    const MessageBubbleCallbacks &cb = _in.callbacks;
    if (!cb.onOpenMediaGallery)
        return;
    const QList<Message> *conversation = _in.conversationMessages ? &_in.conversationMessages->withAttachments() : nullptr;
    const MessageAttachmentRules::GalleryOpening opening =
        MessageAttachmentRules::galleryOpening(MessageAttachmentRules::galleryMediaItems(conversation, _in.currentUserId), _in.message, tapped, _mine);
    if (opening.items.isEmpty())
        return;
    // The empty case has returned above, as the clamp needs an upper bound of at least 0. With
    // three items, a start of 5 becomes 2.
    const int start = std::clamp(opening.startIndex, 0, static_cast<int>(opening.items.size()) - 1);
    cb.onOpenMediaGallery(opening.items, start, mediaGalleryCallbacks(cb, _in.message));
}

MediaGalleryCallbacks mediaGalleryCallbacks(const MessageBubbleCallbacks &cb, const Message &message)
{
    // The bubble's own actions know only its message: on another message's item they do nothing.
    const qint64 ownId = message.id;
    // An empty action gives an empty function, not a wrapper that does nothing, so the result can
    // still be tested for whether the action is offered. The wrapper copies the action and the id,
    // and so does not depend on the bubble.
    const auto ownOnly = [ownId](const std::function<void()> &action) -> std::function<void(const Message &)> {
        if (!action)
            return {};
        return [ownId, action](const Message &item) {
            if (item.id == ownId)
                action();
        };
    };
    MediaGalleryCallbacks out;
    // A callback that takes the message works for any item in the gallery, so it is preferred; the
    // bubble's own action is the fallback for its one message.
    out.onReplyToMessage = cb.onReplyToMessage ? cb.onReplyToMessage : ownOnly(cb.onReply);
    out.onForwardMessage = cb.onForwardMessage ? cb.onForwardMessage : ownOnly(cb.onForward);
    out.onDeleteMessage = cb.onDeleteMessage ? cb.onDeleteMessage : ownOnly(cb.onDelete);
    if (cb.onReactToMessage) {
        out.onReactToMessage = cb.onReactToMessage;
    } else if (cb.onReact) {
        // Reacting and pinning pass a second argument, so ownOnly cannot wrap them and the same id
        // check is written out here and for the pin below.
        out.onReactToMessage = [ownId, react = cb.onReact](const Message &item, const QString &emoji) {
            if (item.id == ownId)
                react(emoji);
        };
    }
    if (cb.onPinMessage) {
        out.onPinMessage = cb.onPinMessage;
    } else if (cb.onPin) {
        out.onPinMessage = [ownId, pin = cb.onPin](const Message &item, bool flag) {
            if (item.id == ownId)
                pin(flag);
        };
    }
    if (cb.onJumpToMessage)
        out.onGoToMessage = [jump = cb.onJumpToMessage](const Message &item) {
            // Only a positive id can be jumped to; for a message still known by its client id this
            // does nothing.
            if (item.id > 0)
                jump(item.id);
        };
    return out;
}
