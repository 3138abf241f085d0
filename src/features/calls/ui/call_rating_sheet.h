#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class CallRepository;
class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The call a rating is about.
struct CallRatingRequest {
    qint64 sessionId = 0;
    QString callType; // "video" or "voice"
    std::optional<qint64> durationSeconds;
};

// One problem the user can tick: the key the service stores and the words shown.
struct CallRatingIssue {
    QString key;
    QString label;
};

// The form of the post-call sheet: "How was your call?", five stars, the issue chips, an optional
// comment of at most 500 characters, and "Skip" and "Submit". Submit is possible only with a star
// chosen and sends once however often it is pressed; a failure keeps everything for another try.
// `done()` asks the sheet around it to close. `repository` must outlive it. UI thread only.
class CallRatingSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCommentLimit = 500;

    CallRatingSheet(CallRepository &repository, CallRatingRequest request, bool dark, QWidget *parent = nullptr);

    // The chips in the order shown.
    [[nodiscard]] static const QList<CallRatingIssue> &issues();
    // Sent with every rating: what kind of client this is.
    [[nodiscard]] static QJsonObject clientMeta();

    [[nodiscard]] int rating() const { return _rating; }
    // The ticked keys in the order they were ticked.
    [[nodiscard]] const QStringList &selectedIssues() const { return _selected; }
    [[nodiscard]] bool isSubmitting() const { return _submitting; }
    [[nodiscard]] QAbstractButton *star(int n) const { return _stars.value(n - 1); }
    [[nodiscard]] QAbstractButton *chip(const QString &key) const;
    [[nodiscard]] QPlainTextEdit *comment() const { return _comment; }
    [[nodiscard]] QPushButton *submitButton() const { return _submit; }
    [[nodiscard]] QPushButton *skipButton() const { return _skip; }

    void setRating(int stars);
    void setIssue(const QString &key, bool selected);
    // Sends the rating: nothing without a star or while a send runs.
    void submit();

Q_SIGNALS:
    // The sheet is done with: skipped, or the rating was received.
    void done();

private:
    void refresh();
    void keepCommentWithinLimit();
    QCoro::Task<> runSubmit();

    CallRepository &_repository;
    CallRatingRequest _request;
    bool _dark;
    int _rating = 0;
    QStringList _selected;
    bool _submitting = false;
    QList<QAbstractButton *> _stars;
    QList<QAbstractButton *> _chips;
    QPlainTextEdit *_comment;
    QLabel *_counter;
    QPushButton *_skip;
    QPushButton *_submit;
};

// Opens the rating sheet as a bottom sheet over the window of `context`; completes when it
// closes (skipped, rated, or dismissed). A received rating is thanked in a toast on that window.
QCoro::Task<> showCallRatingSheet(QWidget *context, CallRepository &repository, CallRatingRequest request);

// Asks for the rating once the current frame is drawn, over `window` if it is still shown then;
// otherwise the prompt is dropped.
void scheduleCallRatingPrompt(QWidget *window, CallRepository &repository, CallRatingRequest request);
