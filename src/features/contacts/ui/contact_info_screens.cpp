/*
 * Builds a simple contact panel from the inputs alone: a close control, an avatar, the name, the
 * phone number when there is one, and a button to clear the chat. Nothing is fetched, so what it
 * shows is fixed in the constructor. The factory at the end makes the panel, and the provider
 * hands out that factory. User actions go back to the opener through the callbacks kept in the
 * inputs; clearing is the one action that waits, and it reports its outcome in a toast.
 */
#include "features/contacts/ui/contact_info_screens.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "widgets/colored_avatar.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_typography.h"
#include "widgets/shell_glyphs.h"
#include "widgets/snackbar_helper.h"

#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The page's ground and its 1-px left edge.
class PlaceholderContactInfoPanel final : public QWidget {
public:
    // The inputs are kept as a member because the click handlers read their callbacks long after
    // the constructor has returned.
    PlaceholderContactInfoPanel(ContactInfoScreenInputs inputs, bool dark) : _in(std::move(inputs)), _dark(dark)
    {
        setObjectName(QStringLiteral("ContactInfoScreen"));
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, dark ? QColor(0x11, 0x1B, 0x21) : QColor(Qt::white));
        setPalette(palette);

        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(16, 12, 16, 16);
        column->setSpacing(10);
        auto *close = new QToolButton;
        close->setObjectName(QStringLiteral("ContactInfoClose"));
        close->setToolTip(QStringLiteral("Close"));
        close->setAccessibleName(QStringLiteral("Close"));
        close->setIcon(QIcon(ShellGlyphs::pixmap(ShellGlyph::close, 20, dark ? QColor(0xE9, 0xED, 0xEF) : QColor(0x11, 0x1B, 0x21))));
        close->setAutoRaise(true);
        // The page form hides the control rather than leaving it out, and a hidden widget takes no
        // room in the layout.
        close->setVisible(_in.embedded);
        column->addWidget(close, 0, Qt::AlignRight);
        connect(close, &QToolButton::clicked, this, [this] {
            if (_in.onClose)
                _in.onClose();
        });

        // A name of spaces only counts as missing, so the avatar and the label both get "Unknown"
        // instead of a blank.
        const QString name = _in.user.name.trimmed().isEmpty() ? QStringLiteral("Unknown") : _in.user.name.trimmed();
        auto *avatar = new ColoredAvatar(name, 48, QUrl(_in.user.avatarUrl.value_or(QString())));
        column->addWidget(avatar, 0, Qt::AlignHCenter);
        auto *title = new QLabel(name);
        title->setObjectName(QStringLiteral("ContactInfoName"));
        const TextStyle style = DesktopTypography::sectionTitle(dark);
        title->setFont(style.font);
        QPalette ink = title->palette();
        ink.setColor(QPalette::WindowText, style.color);
        title->setPalette(ink);
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        column->addWidget(title);
        if (_in.user.phone && !_in.user.phone->isEmpty()) {
            auto *phone = new QLabel(*_in.user.phone);
            const TextStyle small = DesktopTypography::listSubtitle(false, dark);
            phone->setFont(small.font);
            QPalette grey = phone->palette();
            grey.setColor(QPalette::WindowText, small.color);
            phone->setPalette(grey);
            phone->setAlignment(Qt::AlignCenter);
            column->addWidget(phone);
        }
        column->addSpacing(12);
        // Both are needed: with conversation id 0, or without a function that clears, there is
        // nothing to run and no button is made.
        if (_in.conversationId > 0 && _in.clearChat) {
            auto *clear = new QPushButton(QStringLiteral("Clear chat"));
            clear->setObjectName(QStringLiteral("ContactInfoClearChat"));
            clear->setFlat(true);
            clear->setCursor(Qt::PointingHandCursor);
            column->addWidget(clear);
            connect(clear, &QPushButton::clicked, this, [this] { launchGuarded(clearChat(), QStringLiteral("contact info: clear chat")); });
        }
        column->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QWidget::paintEvent(event);
        QPainter p(this);
        // Drawn inside the panel at x = 0, where the 16-px left margin of the layout keeps the
        // child widgets off the line.
        p.fillRect(QRect(0, 0, 1, height()), _dark ? QColor(0x2A, 0x37, 0x42) : QColor(0xE3, 0xE6, 0xE8));
    }

private:
    // The opener may delete the panel while its function runs, so the guarded pointer is tested
    // before the panel is used again.
    QCoro::Task<> clearChat()
    {
        QPointer<PlaceholderContactInfoPanel> self(this);
        try {
            co_await _in.clearChat();
        } catch (...) {
            // Catches everything because the function comes from the opener. The text is taken
            // here, while the exception is still current.
            const QString failure = describeException(std::current_exception());
            if (self)
                SnackbarHelper::showError(this, QStringLiteral("Failed to clear chat: ") + failure);
            co_return;
        }
        if (!self)
            co_return;
        // The toast comes before the callback, since the opener may close the panel in answer to
        // it.
        SnackbarHelper::showSuccess(this, QStringLiteral("Chat cleared"));
        if (_in.onChatCleared)
            _in.onChatCleared();
    }

    ContactInfoScreenInputs _in;
    bool _dark;
};

} // namespace

QWidget *PlaceholderContactInfoScreens::contactInfoScreen(const ContactInfoScreenInputs &inputs, bool dark)
{
    // Made without a parent, so the caller has to place it or delete it.
    return new PlaceholderContactInfoPanel(inputs, dark);
}

const Provider<ContactInfoScreens> contactInfoScreensProvider("contactInfoScreensProvider", [](ProviderContainer &) -> std::unique_ptr<ContactInfoScreens> {
    return std::make_unique<PlaceholderContactInfoScreens>();
});
