#pragma once

#include "features/notices/in_app_notice.h"

#include <QWidget>

class PageDots;
class QStackedWidget;
class UrlOpener;

// The notice cards above the chat list: nothing for no notices, one card for one, else a pager
// of 132 px (drag sideways to turn) over a row of page dots. A card's action opens its URL in the
// browser only when it is an http or https link; anything else (file:, a local handler) is left
// alone with one debug line. Following the action never dismisses; the close button asks the
// owner to dismiss through dismissRequested(). `opener` must outlive the strip.
class InAppNoticeStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPagerHeight = 132;

    InAppNoticeStrip(UrlOpener &opener, bool dark, QWidget *parent = nullptr);

    void setNotices(const QList<InAppNotice> &notices);
    [[nodiscard]] const QList<InAppNotice> &notices() const { return _notices; }
    [[nodiscard]] int currentPage() const { return _page; }
    void setCurrentPage(int page);

    // The action of a card: opens web links only.
    static void openAction(UrlOpener &opener, const QString &actionUrl);

Q_SIGNALS:
    void dismissRequested(const QString &noticeKey);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *card(const InAppNotice &notice);
    void rebuild();

    UrlOpener &_opener;
    bool _dark;
    QList<InAppNotice> _notices;
    int _page = 0;
    QStackedWidget *_pages = nullptr;
    PageDots *_dots = nullptr;
    QPoint _pressAt;
};
