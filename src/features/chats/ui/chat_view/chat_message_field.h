#pragma once

#include <QPlainTextEdit>

// The message field of a chat's composer: multi-line, growing from one to four lines and
// scrolling beyond, in the composer's font with the "Type a message" hint. Enter asks to send
// (the view decides whether there is anything to send), Shift+Enter breaks the line, Ctrl+V and
// Meta+V only ask the view to paste, so it can take pictures and files from the clipboard; the
// context menu keeps its plain-text paste.
class ChatMessageField : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 4;
    static constexpr double kFontPx = 14.5;

    explicit ChatMessageField(bool dark, QWidget *parent = nullptr);

    [[nodiscard]] QString trimmedText() const { return toPlainText().trimmed(); }
    // How many lines the field shows now (1 to kMaxLines).
    [[nodiscard]] int visibleLines() const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void sendRequested();
    void pasteRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void updateHeight();
    [[nodiscard]] int lineHeight() const;

    int _lines = 1;
};
