#pragma once

#include "features/settings/app_language.h"

#include <QAbstractListModel>
#include <QWidget>

class DesktopTheme;
class QLineEdit;
class QListView;

// The language rows that match the search, in table order; the current one is marked.
class LanguageListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { CodeRole = Qt::UserRole + 1, NativeNameRole, SubtitleRole, CurrentRole, BadgeRole };

    explicit LanguageListModel(QObject *parent = nullptr);
    void setSearch(const QString &search);
    void setCurrent(const QString &code);
    [[nodiscard]] AppLanguage languageAt(int row) const { return _rows.at(row); }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<AppLanguage> _rows;
    QString _current;
};

// "App Language": a searchable list of the 38 languages and "System default". Choosing a row
// remembers it (the interface itself stays in US English) and says so in a toast; the screen
// stays open. The back arrow closes it (its modal, when it is in one).
class LanguageSettingsScreen : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        AppLanguageNotifier &language;
        DesktopTheme &theme;
    };
    explicit LanguageSettingsScreen(Deps deps, QWidget *parent = nullptr);

    [[nodiscard]] QLineEdit *searchField() const { return _search; }
    [[nodiscard]] QListView *list() const { return _list; }
    [[nodiscard]] LanguageListModel *model() const { return _model; }
    // Chooses the row, as a click on it does.
    void choose(int row);

Q_SIGNALS:
    void backRequested();

private:
    void applyLook();

    AppLanguageNotifier &_language;
    QLineEdit *_search;
    QListView *_list;
    LanguageListModel *_model;
};
