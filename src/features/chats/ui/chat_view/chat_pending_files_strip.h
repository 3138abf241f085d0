#pragma once

#include <QScrollArea>
#include <QStringList>

// The files waiting for the next send, above the composer: an 80-px row of 64-px thumbnails
// from left to right in the order added (pictures show themselves, other files their kind and
// name), scrolling sideways, each with a round remove button in its corner.
class ChatPendingFilesStrip : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kHeight = 80;
    static constexpr int kThumb = 64;
    static constexpr int kGap = 8;

    explicit ChatPendingFilesStrip(bool dark, QWidget *parent = nullptr);

    void setFiles(const QStringList &files);
    [[nodiscard]] const QStringList &files() const { return _files; }
    // The remove button of the thumbnail at `index`, for tests and screen readers.
    [[nodiscard]] QWidget *removeButton(int index) const;

Q_SIGNALS:
    void removeRequested(int index);

private:
    bool _dark;
    QStringList _files;
    QWidget *_row;
};
