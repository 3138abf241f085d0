#pragma once

#include "core/models/quick_reply.h"

#include <QList>
#include <QWidget>

// The floating list of quick replies over a composer: a raised panel (radius 8, 1-px border) of
// at most five dense rows, each the title (14, semi-bold) over the message on one line (12, grey,
// cut after 50 characters with "..."), at most 300 px high. A click on a row chooses it.
class QuickReplySuggestionList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxEntries = 5;
    static constexpr int kMaxHeight = 300;
    static constexpr int kPreviewChars = 50;

    explicit QuickReplySuggestionList(bool dark, QWidget *parent = nullptr);

    void setReplies(const QList<QuickReply> &replies);
    [[nodiscard]] const QList<QuickReply> &shownReplies() const { return _shown; }
    // The one-line message of a row: the first 50 characters and "..." when longer.
    [[nodiscard]] static QString previewOf(const QString &message);
    // Where row `index` lies.
    [[nodiscard]] QRect rowRect(int index) const;
    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void chosen(const QuickReply &reply);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool _dark;
    QList<QuickReply> _shown;
    int _hovered = -1;
};
