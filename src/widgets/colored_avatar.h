#pragma once

#include <QCoroTask>
#include <QImage>
#include <QUrl>
#include <QWidget>

// A round avatar: the person's picture when a URL is given and loads, else a circle in the
// name's colour holding the initials (or a person glyph). While the picture loads, the circle
// shows a thin progress ring.
class ColoredAvatar : public QWidget {
    Q_OBJECT
public:
    ColoredAvatar(QString name, double radius, QUrl imageUrl = {}, QWidget *parent = nullptr);

    [[nodiscard]] const QString &name() const { return _name; }
    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] bool hasPicture() const { return !_picture.isNull(); }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> load(QUrl url);

    QString _name;
    double _radius;
    QUrl _url;
    QImage _picture;
    bool _loading = false;
    qint64 _received = 0;
    qint64 _expected = -1;
    int _spin = 0;
};
