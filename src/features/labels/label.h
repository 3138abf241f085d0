#pragma once

#include <QJsonObject>
#include <QString>

// A name the user keeps on the service to sort conversations under ("Work", "Family").
struct Label {
    qint64 id = 0;
    QString name;

    // Reads one label strictly: `id` a JSON integer (a numeric text is refused), `name` a text.
    // Throws CorvessaException naming the field otherwise.
    [[nodiscard]] static Label fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;
    friend bool operator==(const Label &, const Label &) = default;
};
