// The contacts screen's list over 5 000 directory contacts, offscreen: one frame of scrolling
// (the list moved by a wheel step and its viewport painted through the model and the row
// delegate), reported with the slowest frame as `max_frame_ms`; and one keystroke of the filter
// (the loaded contacts filtered and the model reset), with the slowest as `max_keystroke_ms`.
// Both must stay within a 16 ms frame.
#include "features/contacts/ui/contact_list_model.h"
#include "features/contacts/ui/contacts_screen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>

#include <benchmark/benchmark.h>

namespace {

constexpr int kContacts = 5000;

QList<VaskContact> directory()
{
    const QStringList first{QStringLiteral("Ama"), QStringLiteral("Kofi"), QStringLiteral("Esi"), QStringLiteral("Yaw"), QStringLiteral("Akosua"),
                            QStringLiteral("Kwame"), QStringLiteral("Efua"), QStringLiteral("Kojo")};
    const QStringList last{QStringLiteral("Mensah"), QStringLiteral("Owusu"), QStringLiteral("Boateng"), QStringLiteral("Asante"), QStringLiteral("Appiah")};
    QList<VaskContact> contacts;
    for (int i = 0; i < kContacts; ++i) {
        VaskContact c;
        c.id = i + 1;
        c.displayName = first.at(i % first.size()) + QLatin1Char(' ') + last.at((i / first.size()) % last.size()) + QStringLiteral(" %1").arg(i);
        c.phone = QStringLiteral("0%1").arg(240000000 + i * 37);
        c.isRegistered = i % 3 == 0;
        if (c.isRegistered)
            c.contactUserId = 10000 + i;
        contacts.append(c);
    }
    return contacts;
}

struct ContactList {
    ContactList()
    {
        view.setModel(&model);
        view.setItemDelegate(new ContactRowDelegate(false, nullptr, &view));
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.resize(520, 640);
        model.setContacts(contacts, false);
        view.show();
        QCoreApplication::processEvents();
    }
    QList<VaskContact> contacts = directory();
    ContactListModel model;
    QListView view;
};

void scrollFrame(benchmark::State &state)
{
    ContactList list;
    QScrollBar *bar = list.view.verticalScrollBar();
    double slowest = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        bar->setValue(bar->value() + 120 > bar->maximum() ? 0 : bar->value() + 120);
        list.view.viewport()->repaint();
        slowest = qMax(slowest, timer.nsecsElapsed() / 1e6);
    }
    state.counters["max_frame_ms"] = slowest;
}
BENCHMARK(scrollFrame)->Unit(benchmark::kMicrosecond);

void filterKeystroke(benchmark::State &state)
{
    ContactList list;
    const QStringList typed{QStringLiteral("k"), QStringLiteral("ko"), QStringLiteral("koj"), QStringLiteral("kojo"), QStringLiteral("0240"),
                            QStringLiteral("")};
    qsizetype next = 0;
    double slowest = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        const QString &query = typed.at(next++ % typed.size());
        list.model.setContacts(ContactsScreen::filterContacts(list.contacts, query), false);
        list.view.viewport()->repaint();
        slowest = qMax(slowest, timer.nsecsElapsed() / 1e6);
    }
    state.counters["max_keystroke_ms"] = slowest;
}
BENCHMARK(filterKeystroke)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
