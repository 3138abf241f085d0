#pragma once

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "widgets/list_state_pages.h"
#include "widgets/shell_glyphs.h"
#include "widgets/snackbar_helper.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class ClampedLabel;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
struct TextStyle;

// The skeleton of the screens that manage the user's own items on the service (quick replies,
// auto-reply rules, labels): a header with the title and the add button over one page at a time,
// all at most 800 wide and centred: a progress ring while a load runs (a reload too, so the list
// goes until the new answer comes), the failure with "Retry", the empty page, or a scrolling
// column of cards. An answer to a load overtaken by a newer one is dropped. A change that
// succeeds reloads the list and shows its success toast; one that fails shows an error toast and
// leaves the list as it was. Object names of the parts start with the screen's `namePrefix`:
// "<prefix>Add", "<prefix>Retry", "<prefix>Error". UI thread only.
class ManagementListScreen : public QWidget {
    Q_OBJECT
public:
    using View = ListStatePages::View;
    static constexpr int kMaxContentWidth = 800;
    static constexpr int kPreferredHeight = 560;

    [[nodiscard]] View view() const { return _pages->view(); }
    [[nodiscard]] QToolButton *addButton() const { return _add; }
    [[nodiscard]] QPushButton *retryButton() const { return _pages->retryButton(); }
    // What the failed page says.
    [[nodiscard]] QString errorText() const { return _pages->failureText(); }
    // Room for a few cards whatever is loaded, so a modal opened on it keeps its size.
    [[nodiscard]] QSize sizeHint() const override { return {kMaxContentWidth, kPreferredHeight}; }

protected:
    // `addTooltip` empty: the add button has none.
    ManagementListScreen(const QString &namePrefix, const QString &title, const QString &addTooltip, QWidget *parent);

    // Starts a fresh load (first show, Retry, after a change).
    virtual void reload() = 0;
    // The failed page's text for a load that failed with `cause`; by default "Error: " and it.
    [[nodiscard]] virtual QString failureText(const QString &cause) const;

    // The parts of the empty page, centred top to bottom, and an icon over the failure's text.
    void setEmptyPage(const QList<QWidget *> &parts) { _pages->setEmptyPage(parts); }
    void setFailureIcon(const QPixmap &icon) { _pages->setFailureIcon(icon); }

    // Shows the ring and starts `fetch`; when its answer is still the latest, `fill` takes the
    // items (and builds the cards) and the list or the empty page shows.
    template <typename Item>
    void startLoad(std::function<QCoro::Task<QList<Item>>()> fetch, std::function<void(QList<Item>)> fill)
    {
        _pages->showView(View::loading);
        launchGuarded(awaitLoad(std::move(fetch), std::move(fill), ++_generation), objectName() + QStringLiteral(" load"));
    }

    // Follows a change already sent, without holding up the caller: on success reloads and shows
    // `success` (nothing when empty), on failure shows `failurePrefix` and the failure's text.
    // Toasts only while the screen lives.
    template <typename T>
    void settleChange(QCoro::Task<T> change, QString failurePrefix, QString success)
    {
        launchGuarded(awaitChange(std::move(change), std::move(failurePrefix), std::move(success)), objectName() + QStringLiteral(" change"));
    }

    // The cards: removes them all, or adds one styled card and gives its row.
    void clearCards();
    [[nodiscard]] QHBoxLayout *addCard(const QString &objectName);

    [[nodiscard]] bool dark() const { return _dark; }
    [[nodiscard]] QColor mutedColor() const;

    // Parts the screens build their pages and cards from.
    [[nodiscard]] static QLabel *textLabel(const QString &text, const TextStyle &style, Qt::Alignment alignment = Qt::AlignCenter);
    [[nodiscard]] static QLabel *iconLabel(ShellGlyph glyph, int size, const QColor &color);
    // A 36 px button with the glyph at `iconSize`; `tooltip` empty: none, `name` still read by
    // assistive tools.
    [[nodiscard]] static QToolButton *iconButton(ShellGlyph glyph, const QString &name, const QColor &color, const QString &tooltip = {},
                                                 int iconSize = 20);
    // `text` in at most `maxLines` lines of the width it gets, the last ending in an ellipsis when
    // more follows.
    [[nodiscard]] static ClampedLabel *clampedText(const QString &text, const TextStyle &style, int maxLines);
    static constexpr QRgb kDeleteRed = 0xFFE53935;

private:
    template <typename Item>
    QCoro::Task<> awaitLoad(std::function<QCoro::Task<QList<Item>>()> fetch, std::function<void(QList<Item>)> fill, quint64 generation)
    {
        QPointer<ManagementListScreen> self(this);
        std::optional<QList<Item>> items;
        QString failure;
        try {
            // Named: g++ 12 destroys temporaries of a co_await expression twice.
            QCoro::Task<QList<Item>> request = fetch();
            items = co_await std::move(request);
        } catch (...) {
            failure = describeException(std::current_exception());
        }
        if (!stillAlive(self) || generation != _generation)
            co_return;
        if (!items) {
            _pages->showFailure(failureText(failure));
            co_return;
        }
        const bool empty = items->isEmpty();
        fill(std::move(*items));
        _pages->showView(empty ? View::empty : View::list);
    }

    template <typename T>
    QCoro::Task<> awaitChange(QCoro::Task<T> change, QString failurePrefix, QString success)
    {
        QPointer<ManagementListScreen> self(this);
        try {
            (void)co_await std::move(change);
        } catch (...) {
            if (stillAlive(self))
                SnackbarHelper::showError(self, failurePrefix + describeException(std::current_exception()));
            co_return;
        }
        if (!stillAlive(self))
            co_return;
        reload();
        if (!success.isEmpty())
            SnackbarHelper::showSuccess(self, success);
    }

    bool _dark;
    quint64 _generation = 0;
    QToolButton *_add;
    QVBoxLayout *_cards;
    ListStatePages *_pages;
};
