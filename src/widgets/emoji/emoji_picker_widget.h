#pragma once

#include "utils/emoji/emoji_catalog.h"

#include <QWidget>

#include <functional>
#include <memory>

class EmojiGridView;
class EmojiRecents;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedLayout;
class QVariantAnimation;

// The emoji panel of the composers: a bar of nine tabs (Recent first) with a backspace at its
// end, one painted grid of ten columns, a bottom bar with search and backspace, search by name
// and a skin-tone chooser for emoji that have tones (long press or right-click). Each pick is
// reported at once and recorded in the shared recent list; the panel never edits a field itself.
class EmojiPickerWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 400;
    static constexpr int kColumns = 10;
    static constexpr int kEmojiSize = 28;
    static constexpr int kCategoryBarHeight = 46;
    static constexpr int kIndicatorMs = 300;

    // `recents` must outlive the widget.
    EmojiPickerWidget(bool dark, EmojiRecents &recents, std::function<void(const QString &)> onEmojiPicked, std::function<void()> onBackspace,
                      QWidget *parent = nullptr);
    ~EmojiPickerWidget() override;

    void setCategory(EmojiCategory category);
    [[nodiscard]] EmojiCategory category() const { return _category; }
    // Shows the search view (field and results in the grid); `query` fills the field.
    void openSearch(const QString &query = {});
    void closeSearch();
    [[nodiscard]] bool isSearching() const { return _searching; }

    [[nodiscard]] EmojiGridView *grid() const { return _grid; }
    [[nodiscard]] QLineEdit *searchField() const { return _search; }
    [[nodiscard]] QLabel *emptyLabel() const { return _empty; }
    [[nodiscard]] QAbstractButton *backspaceButton() const { return _backspace; }
    [[nodiscard]] QAbstractButton *searchButton() const { return _searchButton; }
    // The tone chooser while it shows, with the plain emoji first.
    [[nodiscard]] QWidget *toneChooser() const { return _tones; }
    [[nodiscard]] QStringList toneChoices() const { return _toneChoices; }
    void chooseTone(int index);
    [[nodiscard]] const EmojiCatalog &catalog() const { return *_catalog; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class CategoryBar;
    void showEntries(const QList<EmojiEntry> &entries);
    void showRecents();
    void pick(const QString &emoji);
    void openTones(int index);
    void closeTones();

    bool _dark;
    EmojiRecents &_recents;
    std::function<void(const QString &)> _onEmojiPicked;
    std::function<void()> _onBackspace;
    std::unique_ptr<EmojiCatalog> _catalog;
    EmojiCategory _category = EmojiCategory::Recent;
    bool _searching = false;
    QList<EmojiEntry> _shown;

    CategoryBar *_bar;
    QWidget *_searchRow;
    QLineEdit *_search;
    QScrollArea *_scroll;
    EmojiGridView *_grid;
    QLabel *_empty;
    QAbstractButton *_backspace;
    QAbstractButton *_searchButton;
    QWidget *_tones = nullptr;
    QStringList _toneChoices;
};
