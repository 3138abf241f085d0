#pragma once

#include "features/broadcast_lists/broadcast_list.h"
#include "features/broadcast_lists/ui/broadcast_deps.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class RecipientPicker;

// The form both broadcast list screens share: the name ("Name *"), the description ("Description
// (optional)", up to three lines), the heading "Select Recipients (<n> selected)" over the
// recipient picker, and, embedded in a modal, the full-width save button; as a page it has a title
// bar whose tick saves. Saving checks the trimmed name, then the selection, sends the selection in
// the order it was ticked, and runs the screen's completion (embedded) or asks to close (page).
// UI thread only.
class BroadcastListForm : public QWidget {
    Q_OBJECT
public:
    [[nodiscard]] QLineEdit *nameField() const { return _name; }
    [[nodiscard]] QPlainTextEdit *descriptionField() const { return _description; }
    [[nodiscard]] RecipientPicker *picker() const { return _picker; }
    [[nodiscard]] QLabel *heading() const { return _heading; }
    // The full-width button (embedded) or the title bar's tick (page).
    [[nodiscard]] QAbstractButton *saveButton() const;
    [[nodiscard]] bool isBusy() const { return _busy; }
    void save();

Q_SIGNALS:
    // As a page: the form is done (saved, or the user left it) and its page should close.
    void closeRequested();

protected:
    struct Wording {
        QString title;      // the page's title
        QString buttonText; // the embedded button's label
        QString success;    // the toast after a save
        QString failure;    // the error toast's prefix
    };
    // `initial` is the list being edited, none for a new one.
    BroadcastListForm(BroadcastScreensDeps deps, bool embedded, Wording wording, const std::optional<BroadcastList> &initial, QWidget *parent);

    // Sends the checked input; completes once the service took it (an unreadable answer to a
    // request it performed counts as taken).
    [[nodiscard]] virtual QCoro::Task<> submit(QString name, std::optional<QString> description, QList<qint64> recipients) = 0;
    // After a save, embedded: the completion the opener gave.
    virtual void completed() = 0;

    BroadcastScreensDeps _deps;

private:
    QCoro::Task<> run(QString name, std::optional<QString> description, QList<qint64> recipients);
    void setBusy(bool busy);
    void updateHeading();
    void applyLook();

    bool _embedded;
    Wording _wording;
    bool _busy = false;
    QLineEdit *_name;
    QPlainTextEdit *_description;
    QLabel *_heading;
    RecipientPicker *_picker;
    QPushButton *_button = nullptr;
    QToolButton *_tick = nullptr;
    QWidget *_tickBusy = nullptr;
};

// Makes a new broadcast list. Embedded, `onCreated` runs after a successful create.
class CreateBroadcastScreen : public BroadcastListForm {
    Q_OBJECT
public:
    CreateBroadcastScreen(BroadcastScreensDeps deps, bool embedded, std::function<void()> onCreated = {}, QWidget *parent = nullptr);

protected:
    QCoro::Task<> submit(QString name, std::optional<QString> description, QList<qint64> recipients) override;
    void completed() override;

private:
    std::function<void()> _onCreated;
};

// Changes the name, description and recipients of `broadcastList`, starting from its recipients in
// their order. Embedded, `onSaved` runs after a successful save. A save also reloads the kept copy
// of that list, so its composer shows the new recipients.
class EditBroadcastScreen : public BroadcastListForm {
    Q_OBJECT
public:
    EditBroadcastScreen(BroadcastScreensDeps deps, BroadcastList broadcastList, bool embedded, std::function<void()> onSaved = {},
                        QWidget *parent = nullptr);

protected:
    QCoro::Task<> submit(QString name, std::optional<QString> description, QList<qint64> recipients) override;
    void completed() override;

private:
    qint64 _listId;
    std::function<void()> _onSaved;
};
