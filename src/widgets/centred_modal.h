#pragma once

#include <QPointer>
#include <QWidget>

// A modal card laid over the whole window: it dims what is behind, centres its content and
// catches every click meant for the page below. A click on the dimmed area or Esc closes it
// with no answer, unless it was opened as not dismissible (then only finish() closes it).
class CentredModal : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNoAnswer = 0;

    // Opens `content` over the window of `context` and takes keyboard focus.
    static CentredModal *open(QWidget *context, QWidget *content, bool dismissible = true);
    // The modal opened last over `window` that is still open, or none.
    [[nodiscard]] static CentredModal *topOf(QWidget *window);

    [[nodiscard]] bool isDismissible() const { return _dismissible; }
    [[nodiscard]] QWidget *content() const { return _content; }

    // Closes with `answer`; finished() is emitted once.
    void finish(int answer);

Q_SIGNALS:
    void finished(int answer);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    CentredModal(QWidget *window, QWidget *content, bool dismissible);
    void layoutContent();

    QPointer<QWidget> _content;
    bool _dismissible;
    bool _finished = false;
};
