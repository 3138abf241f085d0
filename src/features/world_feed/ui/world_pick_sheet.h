#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

class QPushButton;

// The composer's small pick sheet: a bottom sheet with rounded top corners, a grab handle and the
// rows "Photo" and "Video". A row closes it with "photo" or "video"; any other close gives none.
class WorldPickSheet : public QWidget {
    Q_OBJECT
public:
    explicit WorldPickSheet(bool dark, QWidget *parent = nullptr);

    [[nodiscard]] QPushButton *photoRow() const { return _photo; }
    [[nodiscard]] QPushButton *videoRow() const { return _video; }
    [[nodiscard]] QSize sizeHint() const override { return {420, 176}; }

    // Opens the sheet over the window of `context`: "photo", "video" or none.
    [[nodiscard]] static QCoro::Task<std::optional<QString>> ask(QWidget *context, bool dark);

Q_SIGNALS:
    void picked(const QString &kind);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _dark;
    QPushButton *_photo;
    QPushButton *_video;
};
