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

#include <initializer_list>

#include <memory>

namespace {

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

// One text of the header (the chat's name or its subtitle) drawn in its font: a step each, as a
// font's first engine is the longest part of it.
void drawHeaderText(bool dark, int weight, double size)
{
    QImage picture(QSize(480, 32), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setFont(DesktopTypography::_sans(dark ? Qt::white : Qt::black, weight, size).font);
    painter.drawText(QPoint(0, 24), QStringLiteral("Forty Weavers · 41 members, online typing…"));
}

// A history of the first `count` sample messages drawn once: one bubble first (its text's font,
// the kept frame pieces), then the whole sample (divider, sender rows, both sides, ticks), so
// that neither step is long.
void drawHistory(qsizetype count)
{
    HistoryListWidget history(nullptr);
    HistoryBuildOptions options;
    options.currentUserId = 1;
    options.isGroupChat = true;
    options.today = QDate::currentDate();
    history.resize(640, 480);
    history.setItems(buildHistoryItems(sampleHistory().first(count), options));
    ChatOpenWarmUp::renderOnce(history, history.size());
}

} // namespace

void ChatOpenWarmUp::renderOnce(QWidget &widget, const QSize &size)
{
    widget.resize(size);
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    widget.render(&picture);
}

ChatOpenWarmUp::ChatOpenWarmUp(bool dark, QObject *parent) : QObject(parent), _dark(dark)
{
    const std::initializer_list<std::function<void()>> builtIn = {
        [this] { (void)CorvessaDoodleBackground::tile(_dark, qGuiApp->devicePixelRatio()); },
        [this] { drawHeaderText(_dark, 600, 16.0); },
        [this] { drawHeaderText(_dark, 400, 12.0); },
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
            // Made in a chat the first time text is selected: its letters drawn ahead.
            TextFormattingToolbar toolbar(_dark);
            renderOnce(toolbar, toolbar.sizeHint());
        },
        [] { drawHistory(1); },
        [] { drawHistory(6); },
    };
    for (const std::function<void()> &step : builtIn)
        addStep(step);
}

void ChatOpenWarmUp::addStep(std::function<void()> step)
{
    addBandedStep([step = std::move(step)] {
        step();
        return true;
    });
}

void ChatOpenWarmUp::addBandedStep(std::function<bool()> band)
{
    Q_ASSERT(!_started);
    _steps.push_back(std::move(band));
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
    if (_steps[_next]())
        ++_next;
    if (isFinished()) {
        Q_EMIT finished();
        return;
    }
    QTimer::singleShot(0, this, &ChatOpenWarmUp::runNextStep);
}
