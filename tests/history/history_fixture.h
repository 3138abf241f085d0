#pragma once

#include "core/media/image_loader.h"
#include "widgets/history/history_items_builder.h"
#include "widgets/history/history_list_widget.h"

#include <QJsonArray>
#include <QVBoxLayout>
#include <QWidget>

// Messages and a shown history list for the history tests and the benchmark.
namespace HistoryFixture {

inline constexpr qint64 kMe = 7;
inline constexpr qint64 kPeer = 9;
// The day the rendered histories take for today.
inline const QDate kToday(2026, 1, 7);

inline ChatDateTime localAt(QDate day, int h, int m, int s = 0)
{
    return ChatDateTime(QDateTime(day, QTime(h, m, s)));
}

inline Message message(qint64 id, qint64 sender, ChatDateTime at, QString body)
{
    Message m;
    m.id = id;
    m.senderId = sender;
    m.createdAt = at;
    m.body = std::move(body);
    m.sendState = SendState::Sent;
    if (sender != kMe)
        m.sender = MessageSender::fromJson(QJsonObject{{"name", "Ama Mensah"}, {"phone", "0241112222"}});
    return m;
}

// The window the list sits in, its background the chat area's colour of the theme.
struct ShownList {
    QWidget window;
    HistoryListWidget *list = nullptr;

    ShownList(ImageLoader *images, QSize size, bool dark)
    {
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, QColor::fromRgba(dark ? 0xFF0B141A : 0xFFEFEAE2));
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        list = new HistoryListWidget(images, &window);
        layout->addWidget(list);
        window.resize(size);
        window.show();
    }
};

} // namespace HistoryFixture
