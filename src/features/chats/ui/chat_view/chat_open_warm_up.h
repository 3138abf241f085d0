#pragma once

#include <QObject>
#include <QSize>

class QWidget;

#include <functional>
#include <vector>

// What the first chat opened in a process would otherwise pay once, done while the signed-in
// screen sits idle after its first frame: the font engines and shaped glyphs of the chat's
// header, composer and bubbles, the composer's drawn glyphs, the kept pieces of bubble frames and
// the message area's background tile. One small step per pass of the event loop (each a few
// milliseconds at most), so a click, a key or a paint waits for one step at most; a chat opened
// before the last step simply pays what is left. It loads nothing that start-up keeps out on
// purpose (media, documents, location); its own steps read no service, the screen's added ones
// make what the first open would make.
class ChatOpenWarmUp : public QObject {
    Q_OBJECT
public:
    explicit ChatOpenWarmUp(bool dark, QObject *parent = nullptr);

    // A step of the screen that composes this one (what the chat view reads from outside this
    // feature), run after the built-in ones. Only before `start()`.
    void addStep(std::function<void()> step);
    // The same for work split in bands: run again in each pass until it returns true.
    void addBandedStep(std::function<bool()> band);
    // Runs the steps from the next pass of the loop on; once.
    void start();
    [[nodiscard]] bool isFinished() const { return _next >= _steps.size(); }
    [[nodiscard]] std::size_t stepsDone() const { return _next; }

    // A widget drawn once into a picture of `size`, as its first frame on screen would draw it.
    static void renderOnce(QWidget &widget, const QSize &size);

Q_SIGNALS:
    void finished();

private:
    void runNextStep();

    bool _dark;
    bool _started = false;
    std::vector<std::function<bool()>> _steps; // each true once done
    std::size_t _next = 0;
};
