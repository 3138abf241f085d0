#pragma once

#include "features/status/ui/status_ring.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class ImageLoader;

// Typed constants of the status section, one instance per theme.
struct StatusListStyle {
    QColor background;
    QColor text;
    QColor secondaryText;
    QColor divider;
    QColor muted; // the "add" circle without own statuses
    QColor accent;
    double inset = 16;
    double ringSize = 60;
    double ringStroke = 3;

    [[nodiscard]] static StatusListStyle of(bool dark);
};

// The section's rows, painted: no widget per row. Holds prepared texts and rings; hit-tests
// clicks into the own row, its add button and the people's rows. Its height follows its rows.
class StatusListCanvas : public QWidget {
    Q_OBJECT
public:
    struct OwnRow {
        bool hasStatus = false;
        StatusRing ring;
    };
    struct PersonRow {
        int listIndex = 0;
        QString name;
        QString time;
        StatusRing ring;
        std::optional<QString> avatarUrl;
    };

    StatusListCanvas(bool dark, ImageLoader *images, QWidget *parent = nullptr);

    // `message` replaces the rows when not empty; `loading` shows a spinner text instead.
    void setContent(std::optional<OwnRow> own, QList<PersonRow> people, QString message, bool loading);
    [[nodiscard]] const std::optional<OwnRow> &own() const { return _own; }
    [[nodiscard]] const QList<PersonRow> &people() const { return _people; }
    [[nodiscard]] const QString &message() const { return _message; }
    [[nodiscard]] bool isLoading() const { return _loading; }

    [[nodiscard]] QRectF ownRowRect() const;
    [[nodiscard]] QRectF addButtonRect() const;
    [[nodiscard]] QRectF personRowRect(int position) const;
    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void ownRowClicked();
    void addClicked();
    void personClicked(int listIndex);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    [[nodiscard]] double bodyTop() const;
    [[nodiscard]] QImage avatarOf(const PersonRow &row) const;

    StatusListStyle _style;
    ImageLoader *_images;
    std::optional<OwnRow> _own;
    QList<PersonRow> _people;
    QString _message;
    bool _loading = false;
};
