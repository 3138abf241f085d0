#include "features/chats/ui/chat_view/chat_open_warm_up.h"

#include "features/chats/ui/chat_view/chat_message_field.h"
#include "features/chats/ui/chat_view/desktop_composer_trailing_action.h"
#include "features/chats/ui/chat_view/desktop_message_composer_pill.h"
#include "features/chats/ui/chat_view/text_formatting_toolbar.h"
#include "widgets/corvessa_doodle_background.h"
#include "widgets/desktop_typography.h"
#include "widgets/history/history_items_builder.h"
#include "widgets/history/history_list_widget.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <memory>

namespace {

// A widget drawn once into a picture of its size, as its first frame on screen would draw it.
void renderOnce(QWidget &widget, const QSize &size)
{
    widget.resize(size);
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    widget.render(&picture);
}

// A few messages of a group, one of them the user's, over two days: a day divider, sender rows,
// bubbles of both sides and their ticks.
QList<Message> sampleHistory()
{
    constexpr qint64 kMe = 1;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<Message> messages;
    for (int i = 0; i < 6; ++i) {
        Message m;
        m.id = i + 1;
        m.groupId = 1;
        m.senderId = i % 3 == 2 ? kMe : 2 + i % 2;
        MessageSender sender;
        sender.name = QStringLiteral("Member %1").arg(m.senderId);
        m.sender = sender;
        m.body = QStringLiteral("Message %1: the quick brown fox jumps over the lazy dog, 0123456789?").arg(i + 1);
        m.createdAt = ChatDateTime(now.addSecs(-3600LL * (30 - 5 * i)));
        m.sendState = SendState::Read;
        messages.append(m);
    }
    return messages;
}

// The texts of the header (the chat's name, its subtitle) drawn in their fonts.
void drawHeaderTexts(bool dark)
{
    QImage picture(QSize(480, 64), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    const QColor ink = dark ? Qt::white : Qt::black;
    int y = 24;
    for (const auto &[weight, size] : {std::pair{600, 16.0}, std::pair{400, 12.0}}) {
        painter.setFont(DesktopTypography::_sans(ink, weight, size).font);
        painter.drawText(QPoint(0, y), QStringLiteral("Forty Weavers · 41 members, online typing…"));
        y += 24;
    }
}

} // namespace

ChatOpenWarmUp::ChatOpenWarmUp(bool dark, QObject *parent) : QObject(parent), _dark(dark)
{
    _steps = {
        [this] { (void)CorvessaDoodleBackground::tile(_dark, qGuiApp->devicePixelRatio()); },
        [this] { drawHeaderTexts(_dark); },
        [this] {
            ChatMessageField field(_dark);
            renderOnce(field, QSize(600, 40));
        },
        [this] {
            // Around a plain stand-in for the field, drawn above.
            DesktopMessageComposerPill pill(_dark, new QWidget, new DesktopComposerTrailingAction(_dark));
            renderOnce(pill, QSize(720, 52));
        },
        [this] {
            // Hidden in a chat until text is selected, but made (with its drawn letters) at open.
            TextFormattingToolbar toolbar(_dark);
            renderOnce(toolbar, toolbar.sizeHint());
        },
        [] {
            HistoryListWidget history(nullptr);
            HistoryBuildOptions options;
            options.currentUserId = 1;
            options.isGroupChat = true;
            options.today = QDate::currentDate();
            history.resize(640, 480);
            history.setItems(buildHistoryItems(sampleHistory(), options));
            renderOnce(history, history.size());
        },
    };
}

void ChatOpenWarmUp::start()
{
    if (std::exchange(_started, true))
        return;
    QTimer::singleShot(0, this, &ChatOpenWarmUp::runNextStep);
}

void ChatOpenWarmUp::runNextStep()
{
    if (isFinished())
        return;
    _steps[_next++]();
    if (isFinished()) {
        Q_EMIT finished();
        return;
    }
    QTimer::singleShot(0, this, &ChatOpenWarmUp::runNextStep);
}
