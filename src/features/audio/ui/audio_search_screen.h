#pragma once

#include "features/audio/audio_entry.h"
#include "widgets/account_page.h"

#include <QCoroTask>
#include <QList>
#include <QVariantMap>

#include <optional>

class AudioPreviewController;
class AudioPreviewPlayerFactory;
class AudioSearchRepository;
class AudioTile;
class Clock;
class DesktopTheme;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// "Add Audio": picks a background sound for a post. It opens on the Search tab with the trending
// sounds listed under the field until a search replaces them; the Trending tab loads them again.
// An answer overtaken by a newer search or trending load is dropped. Each card previews its
// sound (one at a time, at most 10 s on the program's clock) and picks it: picked() hands over
// the entry whole. Trending failures are only logged; search and preview failures are toasts.
// The preview stops when the screen goes. `container` must outlive the screen. UI thread only.
class AudioSearchScreen : public AccountPage {
    Q_OBJECT
public:
    enum class Tab { search, trending };

    struct Deps {
        DesktopTheme &theme;
        AudioSearchRepository &repository;
        AudioPreviewPlayerFactory &players;
        Clock &clock;
    };
    explicit AudioSearchScreen(Deps deps, QWidget *parent = nullptr);
    ~AudioSearchScreen() override;

    // Pushes the screen as a page over the window of `context` and completes with the picked
    // entry, every key as the service sent it; none when the page is left by its back button.
    [[nodiscard]] static QCoro::Task<std::optional<QVariantMap>> pick(QWidget *context, Deps deps);

    [[nodiscard]] Tab tab() const { return _tab; }
    [[nodiscard]] const QList<AudioEntry> &entries() const { return _entries; }
    [[nodiscard]] bool isLoading() const { return _loadingTrending; }
    [[nodiscard]] bool isSearching() const { return _searching; }
    // The id of the sound being previewed.
    [[nodiscard]] std::optional<qint64> previewedId() const;
    [[nodiscard]] QLineEdit *searchField() const { return _field; }
    [[nodiscard]] QList<AudioTile *> tiles() const;

    void selectTab(Tab tab);
    // Searches for the field's text trimmed; nothing for a blank field.
    void search();
    void loadTrending();
    // Stops `entry` when it previews, else previews it instead of what plays.
    void playPreview(AudioEntry entry);
    // Stops the preview and hands `entry` over.
    void selectAudio(const AudioEntry &entry);

Q_SIGNALS:
    void picked(const QVariantMap &entry);

private:
    QCoro::Task<> runTrending();
    QCoro::Task<> runSearch(QString query);
    QCoro::Task<> runPreview(AudioEntry entry);
    [[nodiscard]] QPushButton *buildTabButton(const QString &text, Tab tab);
    [[nodiscard]] QWidget *buildSearchRow();
    void showFailure(const QString &prefix, const QString &failure);
    void setEntries(QList<AudioEntry> entries);
    void refresh();
    void refreshMarks();

    AudioSearchRepository &_repository;
    AudioPreviewController *_previews;
    Tab _tab = Tab::search;
    QList<AudioEntry> _entries;
    bool _loadingTrending = false;
    bool _searching = false;
    // Bumped by every search and trending load: an answer that finds another value is dropped.
    quint64 _listRequest = 0;
    // The latest request of each kind, whose end clears its flag.
    quint64 _trendingRequest = 0;
    quint64 _searchRequest = 0;

    QPushButton *_searchTab;
    QPushButton *_trendingTab;
    QWidget *_searchRow;
    QLineEdit *_field;
    QToolButton *_send;
    QWidget *_sendProgress;
    QStackedWidget *_listArea;
    QWidget *_progress;
    QWidget *_empty;
    QLabel *_emptyIcon;
    QLabel *_emptyText;
    QWidget *_list;
    QVBoxLayout *_tiles;
};
