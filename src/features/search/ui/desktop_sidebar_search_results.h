#pragma once

#include "features/search/search_results.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

// One hit: its avatar (initials), title and subtitle; a click chooses it.
class SearchHitRow : public QAbstractButton {
    Q_OBJECT
public:
    SearchHitRow(SearchHit hit, bool dark, QWidget *parent = nullptr);
    [[nodiscard]] const SearchHit &hit() const { return _hit; }
    [[nodiscard]] QSize sizeHint() const override { return {240, 60}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    SearchHit _hit;
    bool _dark;
    bool _hovered = false;
};

// The sidebar's search results: a progress indicator while searching; "Type to search chats,
// contacts, and messages" without results; the sections "Chats", "Contacts", "Groups" and
// "Messages" for hits; or "No results for" naming the query when the answer holds none.
class DesktopSidebarSearchResults : public QWidget {
    Q_OBJECT
public:
    enum class Shown { progress, prompt, hits, none };

    explicit DesktopSidebarSearchResults(bool dark, QWidget *parent = nullptr);

    void present(const QString &trimmedQuery, const std::optional<SearchResults> &results, bool searching);
    [[nodiscard]] Shown shown() const { return _shown; }
    [[nodiscard]] QString text() const;
    [[nodiscard]] QList<SearchHitRow *> rows() const;
    [[nodiscard]] QStringList sectionTitles() const;

Q_SIGNALS:
    void conversationChosen(qint64 conversationId, std::optional<qint64> messageId);
    void groupChosen(qint64 groupId, std::optional<qint64> messageId);
    void contactChosen(qint64 userId);

private:
    void choose(const SearchHit &hit);
    void addSection(const QString &title, const QList<SearchHit> &hits);

    bool _dark;
    Shown _shown = Shown::prompt;
    QStackedWidget *_stack;
    QWidget *_progress;
    QLabel *_text;
    QWidget *_hits;
    QVBoxLayout *_hitsLayout;
};
