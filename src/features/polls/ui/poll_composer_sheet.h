#pragma once

#include "widgets/navigator_surface.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <optional>

class DesktopSwitch;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// A poll the user composed, in the order of the service's keys: the trimmed question, the
// trimmed non-empty options in field order, and the two switches.
struct PollComposerResult {
    QString question;
    QStringList options;
    bool allowMultiple = false;
    bool isAnonymous = false;

    // {"question", "options", "allow_multiple", "is_anonymous"}: the body the group view posts
    // (with its client id added).
    [[nodiscard]] QJsonObject toJson() const;
};

// The form of a new poll: a question (at most 500 characters, typed or pasted), two to ten
// option fields and the "Allow multiple answers" and "Anonymous poll" switches. "Send" closes it
// with the poll when the question is not blank and at least two options are filled; otherwise
// nothing happens and the form stays as it is. It sends nothing itself.
class PollComposerSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxQuestion = 500;
    static constexpr int kMinOptions = 2;
    static constexpr int kMaxOptions = 10;

    // Opens the sheet at the bottom of the window of `context` and completes with the poll, or
    // none when it was dismissed (a click outside, Escape).
    [[nodiscard]] static QCoro::Task<std::optional<PollComposerResult>> show(QWidget *context);
    using QWidget::show;

    explicit PollComposerSheet(bool dark, QWidget *parent = nullptr);

    [[nodiscard]] QLineEdit *questionField() const { return _question; }
    [[nodiscard]] QList<QLineEdit *> optionFields() const;
    // The labels the option fields show ("Option 1", …), in order.
    [[nodiscard]] QStringList optionLabels() const;
    // The remove button of option `index`, or null while there are only two options.
    [[nodiscard]] QToolButton *removeButton(int index) const;
    [[nodiscard]] QPushButton *addOptionButton() const { return _add; }
    [[nodiscard]] QPushButton *sendButton() const { return _send; }
    [[nodiscard]] DesktopSwitch *multipleSwitch() const { return _multiple; }
    [[nodiscard]] DesktopSwitch *anonymousSwitch() const { return _anonymous; }

    // Appends an empty option field while there are fewer than ten.
    void addOption();
    // Removes the option field at `index` while there are more than two.
    void removeOption(int index);
    // The poll as it would be sent, or none while it cannot be.
    [[nodiscard]] std::optional<PollComposerResult> composed() const;
    void send();

Q_SIGNALS:
    void sent(const PollComposerResult &poll);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct OptionRow {
        QWidget *row;
        QLabel *label;
        QLineEdit *field;
        QToolButton *remove;
    };
    void renumber();

    bool _dark;
    QLineEdit *_question;
    QVBoxLayout *_optionsColumn;
    QList<OptionRow> _options;
    QPushButton *_add;
    QPushButton *_send;
    DesktopSwitch *_multiple;
    DesktopSwitch *_anonymous;
};

// A modal sheet at the bottom of a window: it dims what is behind, holds its content against the
// bottom edge with rounded top corners, and closes with no answer on a click above it or Esc.
class BottomSheetSurface : public NavigatorSurface {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 640;

    BottomSheetSurface(QWidget *window, QWidget *content);
    void dismiss() override;
    [[nodiscard]] QWidget *content() const { return _content; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutContent();
    QWidget *_content;
};
