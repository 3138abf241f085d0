#pragma once

#include "features/world_feed/world_interests.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class WorldFeedRepository;

// The topics as toggle chips in wrapping rows, painted; a click toggles one.
class WorldInterestChips : public QWidget {
    Q_OBJECT
public:
    WorldInterestChips(QList<WorldInterestsAsk::Topic> topics, bool dark, QWidget *parent = nullptr);

    void setSelected(const QStringList *selected) { _selected = selected; update(); }
    [[nodiscard]] QRect chipRect(int index) const { return chipRects(width()).value(index); }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override { return {420, heightForWidth(420)}; }

Q_SIGNALS:
    void toggled(const QString &id);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    [[nodiscard]] QList<QRect> chipRects(int width) const;

    QList<WorldInterestsAsk::Topic> _topics;
    bool _dark;
    const QStringList *_selected = nullptr;
};

// "What would you like to watch?": the chips, "Continue (n/m)" once at least the minimum is
// picked, and "Skip for now". A failed save keeps the dialog with "Could not save interests. Try
// again."; a saved choice or skip closes it with true. Neither a click outside nor Esc closes it.
class WorldInterestsDialog : public QWidget {
    Q_OBJECT
public:
    using Save = std::function<QCoro::Task<>(QStringList ids, bool skip)>;

    WorldInterestsDialog(WorldInterestsAsk ask, Save save, bool dark, QWidget *parent = nullptr);

    [[nodiscard]] const QStringList &selected() const { return _selected; }
    [[nodiscard]] bool isSaving() const { return _saving; }
    [[nodiscard]] QPushButton *continueButton() const { return _continue; }
    [[nodiscard]] QPushButton *skipButton() const { return _skip; }
    [[nodiscard]] QLabel *errorLabel() const { return _error; }
    [[nodiscard]] WorldInterestChips *chips() const { return _chips; }
    void toggle(const QString &id);
    void submit(bool skip);

Q_SIGNALS:
    void saved();

private:
    QCoro::Task<> runSubmit(bool skip);
    void sync();

    WorldInterestsAsk _ask;
    Save _save;
    QStringList _selected;
    bool _saving = false;
    WorldInterestChips *_chips;
    QLabel *_error;
    QPushButton *_continue;
    QPushButton *_skip;
};

// Asks the service whether the user still has to pick interests and, if so, shows the dialog
// over the window of `context`; true only when it ended in a save or a skip. Any failure on the
// way is silent (false).
[[nodiscard]] QCoro::Task<bool> maybeShowWorldFeedInterestsDialog(QWidget *context, WorldFeedRepository &repository, bool dark);
