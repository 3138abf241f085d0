/*
 * Shows storage figures read from a shared asynchronous cell. The constructor builds a stack of
 * three pages (loading, error, figures) with empty labels, then watchUsage binds to the current
 * cell and showUsage turns its state into a page and texts. The same two methods run again later:
 * showUsage whenever the cell changes, watchUsage whenever the source replaces the cell. Retry
 * only asks the source to reload; the page then follows from the cell's state. Colours come
 * separately from applyLook, which runs on each theme change.
 */
#include "features/settings/ui/storage_usage_screen.h"

#include "features/settings/settings_records.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"
#include "widgets/failure_page.h"
#include "widgets/form_page_parts.h"
#include "widgets/progress_ring.h"
#include "widgets/shell_glyphs.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The values are indices into _body, so the pages have to be inserted in this order; a new page
// needs its enumerator at the matching position.
enum StoragePage { kStorageLoadingPage, kStorageErrorPage, kStorageFiguresPage };

// `key` names the kind's object in the service's JSON, while `label` is both the text shown and
// the key into _kinds. Changing a label therefore also changes what kindTexts must be asked for.
struct StorageKind {
    const char *key;
    const char *label;
    ShellGlyph glyph;
    QRgb color;
};

constexpr StorageKind kKinds[] = {
    {"photos", "Photos", ShellGlyph::story, 0xFF2196F3},
    {"videos", "Videos", ShellGlyph::videoCamera, 0xFF9C27B0},
    {"audio", "Audio", ShellGlyph::musicNote, 0xFFFF9800},
    {"documents", "Documents", ShellGlyph::archive, 0xFF4CAF50},
};

QFrame *storageCard(QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("card"));
    return frame;
}

} // namespace

StorageUsageScreen::StorageUsageScreen(Deps deps, QWidget *parent) : QWidget(parent), _deps(std::move(deps))
{
    setObjectName(QStringLiteral("StorageUsageScreen"));
    // A QWidget subclass paints a style sheet background only with this attribute; without it the
    // page colour set in applyLook would not appear.
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *titleBar = new QWidget(this);
    titleBar->setObjectName(QStringLiteral("titleBar"));
    titleBar->setAttribute(Qt::WA_StyledBackground);
    titleBar->setFixedHeight(56);
    auto *bar = new QHBoxLayout(titleBar);
    bar->setContentsMargins(16, 0, 16, 0);
    auto *title = new QLabel(QStringLiteral("Storage Usage"), titleBar);
    title->setObjectName(QStringLiteral("title"));
    bar->addWidget(title);
    column->addWidget(titleBar);

    _body = new QStackedWidget(this);
    column->addWidget(_body, 1);
    _body->insertWidget(kStorageLoadingPage, ProgressRing::centredPage(36));
    const FailurePage failure = makeFailurePage(_body, [this] { _deps.usage.reload(); });
    _error = failure.error;
    _retry = failure.retry;
    _body->insertWidget(kStorageErrorPage, failure.page);

    const VerticalScroll scroll = makeVerticalScroll(_body);
    QWidget *content = scroll.content;
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(16, 16, 16, 16);
    rows->setSpacing(0);
    QFrame *summary = storageCard(content);
    auto *summaryLayout = new QVBoxLayout(summary);
    summaryLayout->setContentsMargins(24, 24, 24, 24);
    summaryLayout->setSpacing(8);
    _total = new QLabel(summary);
    _total->setObjectName(QStringLiteral("total"));
    _count = new QLabel(summary);
    _count->setObjectName(QStringLiteral("muted"));
    summaryLayout->addWidget(_total, 0, Qt::AlignHCenter);
    summaryLayout->addWidget(_count, 0, Qt::AlignHCenter);
    rows->addWidget(summary);
    rows->addSpacing(24);
    for (const StorageKind &kind : kKinds) {
        QFrame *card = storageCard(content);
        auto *line = new QHBoxLayout(card);
        line->setContentsMargins(16, 12, 16, 12);
        line->setSpacing(16);
        const QColor color = QColor::fromRgba(kind.color);
        auto *badge = new QLabel(card);
        badge->setFixedSize(40, 40);
        badge->setAlignment(Qt::AlignCenter);
        // The kind's colours are the same in light and dark, so the badge is styled once here and
        // applyLook leaves it alone. HexArgb keeps the alpha that the default name() would drop:
        // at 0.2 the photos colour becomes #332196f3. The 20px radius is half the 40px side, which
        // makes the badge a circle.
        QColor tint = color;
        tint.setAlphaF(0.2f);
        badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 20px;").arg(tint.name(QColor::HexArgb)));
        badge->setPixmap(ShellGlyphs::pixmap(kind.glyph, 22, color, devicePixelRatioF()));
        line->addWidget(badge);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *label = new QLabel(QString::fromLatin1(kind.label), card);
        label->setObjectName(QStringLiteral("kindTitle"));
        auto *count = new QLabel(card);
        count->setObjectName(QStringLiteral("muted"));
        texts->addWidget(label);
        texts->addWidget(count);
        line->addLayout(texts, 1);
        auto *size = new QLabel(card);
        size->setObjectName(QStringLiteral("kindSize"));
        line->addWidget(size);
        // showUsage looks up every entry of kKinds here and uses the labels without a null check,
        // so all rows must be registered before the first watchUsage call.
        _kinds.insert(QString::fromLatin1(kind.label), {count, size});
        rows->addWidget(card);
        rows->addSpacing(12);
    }
    rows->addStretch();
    _body->insertWidget(kStorageFiguresPage, scroll.area);

    connect(&_deps.theme, &DesktopTheme::changed, this, &StorageUsageScreen::applyLook);
    applyLook();
    // A replaced cell would leave _usage pointing at the old one, so the screen binds again. The
    // direct call after it covers the cell that exists already, which may hold its figures and
    // emit no further change.
    _deps.usage.onReplaced(this, [this] { watchUsage(); });
    watchUsage();
}

// Ends with showUsage because connecting alone reports only later changes, not the state the cell
// is in now.
void StorageUsageScreen::watchUsage()
{
    _usage = &_deps.usage.current();
    connect(_usage, &StateCellBase::changed, this, &StorageUsageScreen::showUsage);
    showUsage();
}

bool StorageUsageScreen::isShowingFigures() const
{
    return _body->currentIndex() == kStorageFiguresPage;
}

// Loading is tested before the error, so a cell that reports loading shows the ring whatever else
// it holds. The figures page is raised last, once all its labels have been filled.
void StorageUsageScreen::showUsage()
{
    if (!_usage)
        return;
    const AsyncValue<QJsonObject> &state = _usage->value();
    if (state.isLoading()) {
        _body->setCurrentIndex(kStorageLoadingPage);
        return;
    }
    if (state.hasError()) {
        _error->setText(QStringLiteral("Error loading storage usage: Exception: ") + *state.error);
        _body->setCurrentIndex(kStorageErrorPage);
        return;
    }
    // Missing data or a missing "total" object falls through as an empty object, and toInteger()
    // then yields 0, so the count reads "0 files". The total size arrives as a number of bytes and
    // is worded here, unlike the sizes of the kinds.
    const QJsonObject usage = state.data.value_or(QJsonObject());
    const QJsonObject total = usage.value(QStringLiteral("total")).toObject();
    _total->setText(formatStorageBytes(total.value(QStringLiteral("size")).toInteger()));
    _count->setText(QString::number(total.value(QStringLiteral("count")).toInteger()) + QStringLiteral(" files"));
    // With {"photos": {"count": 3, "size_formatted": "1.2 MB"}} the Photos row reads "3 files" and
    // "1.2 MB", and a kind absent from the reply reads "0 files" and "0 B".
    for (const StorageKind &kind : kKinds) {
        const QJsonObject figures = usage.value(QString::fromLatin1(kind.key)).toObject();
        const auto &[count, size] = _kinds.value(QString::fromLatin1(kind.label));
        count->setText(QString::number(figures.value(QStringLiteral("count")).toInteger()) + QStringLiteral(" files"));
        const QJsonValue words = figures.value(QStringLiteral("size_formatted"));
        size->setText(words.isString() ? words.toString() : QStringLiteral("0 B"));
    }
    _body->setCurrentIndex(kStorageFiguresPage);
}

QString StorageUsageScreen::totalText() const
{
    return _total->text();
}

QString StorageUsageScreen::totalCountText() const
{
    return _count->text();
}

// An unknown label makes value() return a pair of null pointers, which is answered with an empty
// list.
QStringList StorageUsageScreen::kindTexts(const QString &label) const
{
    const auto &[count, size] = _kinds.value(label);
    return count ? QStringList{count->text(), size->text()} : QStringList();
}

void StorageUsageScreen::applyLook()
{
    const ThemeData &theme = DesktopTheme::current();
    const bool dark = DesktopTheme::isDark();
    // The six values fill the numbered places by number, not by position: %6, the font family,
    // already stands in the second rule. The object names used here must match those set in the
    // constructor.
    setStyleSheet(QStringLiteral("#StorageUsageScreen { background: %1; }"
                                 "QLabel { font-family: '%6'; }"
                                 "#titleBar { background: %2; }"
                                 "#title { color: %3; font-size: 20px; font-weight: 600; }"
                                 "#scroll.area, #content { background: transparent; }"
                                 "#card { background: %2; border-radius: 12px; }"
                                 "#total { color: %3; font-size: 32px; font-weight: 700; }"
                                 "#muted { color: %4; font-size: 14px; }"
                                 "#kindTitle { color: %3; font-size: 15px; }"
                                 "#kindSize { color: %3; font-size: 15px; font-weight: 600; }"
                                 "#errorText { color: %3; font-size: 14px; }"
                                 "#retryButton { color: white; background: %5; border: none; border-radius: 18px; padding: 8px 20px;"
                                 " font-size: 14px; font-weight: 600; }")
                      .arg(dark ? QStringLiteral("#ff0b141a") : QStringLiteral("#fff0f2f5"), dark ? QStringLiteral("#ff202c33") : QStringLiteral("#ffffffff"),
                           dark ? QStringLiteral("#ffe9edef") : QStringLiteral("#ff111b21"), theme.colors.secondaryText.name(QColor::HexArgb),
                           theme.primary.name(QColor::HexArgb), DesktopTypography::fontFamily()));
}
