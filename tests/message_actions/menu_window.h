/*
 * Gives tests a shown window over which menus and dialogs can open, and looks up what is open
 * there through the window's navigator stack. Each lookup asks afresh, so it follows surfaces as
 * they open and close. Two recorders stand in for the message info and download actions and keep
 * the arguments of their calls.
 */
#pragma once

#include "features/chats/ui/message_actions/message_info_opener.h"
#include "features/chats/ui/message_actions/message_media_downloader.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_glass_panel.h"
#include "widgets/desktop_glass_menu_surface.h"
#include "widgets/navigator_surface.h"

#include <QAbstractButton>
#include <QTest>
#include <QWidget>

// A window with a list-sized widget for menus and dialogs to open over.
struct MenuWindow {
    MenuWindow()
    {
        window.resize(1000, 700);
        list = new QWidget(&window);
        list->setGeometry(window.rect());
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qWarning("menu window not exposed");
    }
    // Null when the top surface is of another kind; row() and rowLabels() need an open menu.
    [[nodiscard]] DesktopGlassMenuSurface *menu() const { return qobject_cast<DesktopGlassMenuSurface *>(RootNavigator::top(&window)); }
    // In a const method the member is const too, hence the cast for topOf().
    [[nodiscard]] CentredModal *modal() const { return CentredModal::topOf(const_cast<QWidget *>(&window)); }
    [[nodiscard]] int openSurfaces() const
    {
        // Closed surfaces can still be on the stack and are not counted: three with one closed
        // give 2.
        int n = 0;
        for (NavigatorSurface *s : RootNavigator::stack(&window))
            n += !s->isClosed();
        return n;
    }
    // The open menu's row labelled `label`.
    [[nodiscard]] QAbstractButton *row(const QString &label) const
    {
        for (DesktopGlassMenuRow *r : menu()->menuPanel()->findChildren<DesktopGlassMenuRow *>())
            if (r->accessibleName() == label)
                return r;
        return nullptr;
    }
    [[nodiscard]] QStringList rowLabels() const
    {
        QStringList out;
        for (DesktopGlassMenuRow *r : menu()->menuPanel()->findChildren<DesktopGlassMenuRow *>())
            out << r->accessibleName();
        return out;
    }
    // A button of the top modal by object name (the n-th of that name).
    template <typename T = QAbstractButton>
    [[nodiscard]] T *inModal(const QString &name, int n = 0) const
    {
        // Needs an open modal; n counts from 0, and one past the last match gives null.
        const QList<T *> found = modal()->findChildren<T *>(name);
        return n < found.size() ? found.at(n) : nullptr;
    }

    QWidget window;
    // Owned by the window as its child.
    QWidget *list;
};

// Records what "Message Info" and "Download" were asked for.
struct RecordingMessageInfo : MessageInfoOpener {
    void showMessageInfo(QWidget *, qint64 messageId, bool isGroupChat) override { shown.append({messageId, isGroupChat}); }
    QList<std::pair<qint64, bool>> shown;
};
struct RecordingDownloader : MessageMediaDownloader {
    // One entry per call: a single request with two attachments leaves one list of two.
    void downloadMessageMedia(QWidget *, QList<MessageAttachment> attachments) override { asked.append(attachments); }
    QList<QList<MessageAttachment>> asked;
};
