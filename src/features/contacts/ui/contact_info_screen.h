#pragma once

#include "features/contacts/ui/contact_info_state.h"
#include "widgets/shell_glyphs.h"

#include <QWidget>

class ContactInfoHeader;
class QLabel;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

// One person's information, as a side panel of a conversation (embedded: a top bar with Close)
// or as a page (a bar with the title). The body is rebuilt from the state whenever it changes:
// the header card, the save tile, the media section, the groups in common, the chat lock and the
// action and safety cards, each shown by the rules of the state. Everything it loads is fetched
// when it opens.
class ContactInfoScreen : public QWidget {
    Q_OBJECT
public:
    ContactInfoScreen(ContactInfoDeps deps, ContactInfoScreenInputs inputs, bool dark, QWidget *parent = nullptr);

    [[nodiscard]] ContactInfoState &state() const { return *_state; }
    [[nodiscard]] ContactInfoHeader *header() const { return _header; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QToolButton *editButton() const { return _edit; }
    [[nodiscard]] QToolButton *closeButton() const { return _close; }
    // The texts of the rows and tiles shown now, top to bottom (tests read the layout through it).
    [[nodiscard]] QStringList shownRows() const;
    // The media section's count and previews as last loaded.
    [[nodiscard]] const ContactMediaSummary &media() const { return _media; }

Q_SIGNALS:
    // The page form asks its host to pop it ("cleared" after a cleared chat).
    void popRequested(const QString &result);

private:
    void buildFrame();
    void rebuildBody();
    void loadMedia();
    void openAddToGroup();
    QWidget *card(const QList<QWidget *> &rows);
    QWidget *row(const QString &text, const QColor &colour, std::function<void()> onClick, const QString &subtitle = {},
                 std::optional<ShellGlyph> leading = std::nullopt, bool chevron = false);

    ContactInfoState *_state;
    bool _dark;
    QLabel *_title = nullptr;
    QToolButton *_edit = nullptr;
    QToolButton *_close = nullptr;
    QStackedLayout *_faces = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_body = nullptr;
    QVBoxLayout *_blocks = nullptr;
    ContactInfoHeader *_header = nullptr;
    ContactMediaSummary _media;
    bool _mediaLoading = false;
    bool _mediaFailed = false;
    qint64 _mediaFor = 0;
};

// The contact information pages of the program, all made with the same collaborators.
class DirectoryContactInfoScreens final : public ContactInfoScreens {
public:
    explicit DirectoryContactInfoScreens(ContactInfoDeps deps) : _deps(std::move(deps)) {}
    [[nodiscard]] QWidget *contactInfoScreen(const ContactInfoScreenInputs &inputs, bool dark) override;
    void showPage(QWidget *context, const User &user) override;

private:
    ContactInfoDeps _deps;
};
