#pragma once

#include "core/providers/cell_source.h"
#include "core/providers/state_cell.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

class DesktopTheme;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// How much the user's media takes up on the service: the total size and file count, then
// photos, videos, audio and documents, each with its count and the size as the service words
// it. The figures are fetched once and kept; "Retry" after a failure fetches them again.
class StorageUsageScreen : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        DesktopTheme &theme;
        CellSource<FutureCell<QJsonObject>> usage; // the figures, kept after the screen closes
    };
    explicit StorageUsageScreen(Deps deps, QWidget *parent = nullptr);

    [[nodiscard]] QString totalText() const;
    [[nodiscard]] QString totalCountText() const;
    // The kind's row: "<count> files" and its size as sent ("Photos", "Videos", "Audio", "Documents").
    [[nodiscard]] QStringList kindTexts(const QString &label) const;
    [[nodiscard]] QLabel *errorLabel() const { return _error; }
    [[nodiscard]] QPushButton *retryButton() const { return _retry; }
    [[nodiscard]] bool isShowingFigures() const;

private:
    void watchUsage();
    void showUsage();
    void applyLook();

    Deps _deps;
    QPointer<FutureCell<QJsonObject>> _usage;
    QStackedWidget *_body;
    QLabel *_error;
    QPushButton *_retry;
    QLabel *_total;
    QLabel *_count;
    QHash<QString, QPair<QLabel *, QLabel *>> _kinds; // label -> (count, size)
};
