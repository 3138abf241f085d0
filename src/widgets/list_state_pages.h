#pragma once

#include <QStackedWidget>

class QLabel;
class QPushButton;

// The pages of a list the service gives, one at a time: a centred progress ring while it loads,
// the failure's text with "Retry", the empty page, or the list itself. The owner decides which
// shows. UI thread only.
class ListStatePages : public QStackedWidget {
    Q_OBJECT
public:
    enum class View { loading, failed, empty, list };

    // `list` is the page of a loaded list. The Retry button and the failure's text are named
    // "<namePrefix>Retry" and "<namePrefix>Error".
    ListStatePages(QWidget *list, const QString &namePrefix, bool dark, QWidget *parent = nullptr);

    [[nodiscard]] View view() const { return _view; }
    [[nodiscard]] QPushButton *retryButton() const { return _retry; }
    // What the failed page says.
    [[nodiscard]] QString failureText() const;

    // The parts of the empty page, centred top to bottom.
    void setEmptyPage(const QList<QWidget *> &parts);
    // An icon over the failed page's text.
    void setFailureIcon(const QPixmap &icon);

    void showView(View view);
    // The failed page with `text`.
    void showFailure(const QString &text);

    // A centred column of `parts`.
    [[nodiscard]] static QWidget *centredPage(const QList<QWidget *> &parts);

Q_SIGNALS:
    void retryRequested();

private:
    View _view = View::loading;
    QPushButton *_retry;
    QLabel *_failureIcon;
    QLabel *_failure;
    QWidget *_loading;
    QWidget *_failed;
    QWidget *_empty;
    QWidget *_list;
};
