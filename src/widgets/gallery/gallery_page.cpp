/*
 * Lays out a fixed sample page of the desktop widgets, with made-up content and no live data
 * behind it. The constructor builds it from top to bottom: title bar, heading, avatars beside
 * sample chat texts, filter pills, then loading skeletons next to an empty state. Avatars and
 * pills are also kept in lists in the order they are made, and avatar() and pill() look them up by
 * that position. The dark setting is read once, so the styles derived from it here stay as they
 * were at construction.
 */
#include "widgets/gallery/gallery_page.h"

#include "widgets/colored_avatar.h"
#include "widgets/desktop_empty_state.h"
#include "widgets/desktop_filter_pill.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"
#include "widgets/desktop_window_title_bar.h"
#include "widgets/skeleton_loader.h"
#include "widgets/styled_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

GalleryPage::GalleryPage(DesktopTheme &theme, QWidget *parent) : QWidget(parent), _titleBar(new DesktopWindowTitleBar(theme, this))
{
    setObjectName(QStringLiteral("galleryPage"));
    setAutoFillBackground(true);
    const bool dark = DesktopTheme::isDark();

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(_titleBar);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(24, 16, 24, 16);
    body->setSpacing(14);
    page->addLayout(body, 1);

    body->addWidget(styledLabel(QStringLiteral("Chats"), DesktopTypography::sectionTitle(dark), this));

    auto *avatars = new QHBoxLayout;
    avatars->setSpacing(12);
    // The names differ in shape: one word, two, three, a leading digit and none. Their order fixes
    // the indexes, so avatar(0) is "abc" and avatar(4) has the empty name.
    for (const QString &name : {QStringLiteral("abc"), QStringLiteral("Mary Ann"), QStringLiteral("John Ronald Doe"), QStringLiteral("1abc"),
                                QString()}) {
        auto *avatar = new ColoredAvatar(name, 24, {}, this);
        _avatars.append(avatar);
        avatars->addWidget(avatar);
    }
    auto *sample = new QVBoxLayout;
    sample->setSpacing(2);
    sample->addWidget(styledLabel(QStringLiteral("Mary Ann"), DesktopTypography::listTitle(true, dark), this));
    sample->addWidget(styledLabel(QStringLiteral("See you at eight?"), DesktopTypography::listSubtitle(false, dark), this));
    avatars->addSpacing(12);
    avatars->addLayout(sample);
    // Aligned to the top so that the time sits level with the title instead of midway between the
    // two lines.
    avatars->addWidget(styledLabel(QStringLiteral("12:41"), DesktopTypography::listTime(true, dark), this), 0, Qt::AlignTop);
    avatars->addStretch(1);
    body->addLayout(avatars);

    auto *pills = new QHBoxLayout;
    pills->setSpacing(8);
    // The counts cover a small number, a large one, no count at all and zero; an absent count and
    // a zero are different inputs to the pill.
    const std::pair<QString, std::optional<int>> pillSpecs[] = {
        {QStringLiteral("All"), 3}, {QStringLiteral("Unread"), 120}, {QStringLiteral("Groups"), std::nullopt}, {QStringLiteral("Favourites"), 0}};
    for (const auto &[label, count] : pillSpecs) {
        // The list is empty only before the first append, so "All" alone gets true here. Appending
        // before this call would leave every pill with false.
        auto *pill = new DesktopFilterPill(label, _pills.isEmpty(), dark, count, this);
        _pills.append(pill);
        pills->addWidget(pill);
    }
    pills->addStretch(1);
    body->addLayout(pills);

    auto *columns = new QHBoxLayout;
    columns->setSpacing(24);
    // A container of its own lets the whole group be reached through one pointer or object name.
    _skeletons = new QWidget(this);
    _skeletons->setObjectName(QStringLiteral("gallerySkeletons"));
    auto *skeletons = new QVBoxLayout(_skeletons);
    skeletons->setContentsMargins(0, 0, 0, 0);
    skeletons->setSpacing(0);
    skeletons->addWidget(new SkeletonConversationItem(_skeletons));
    skeletons->addWidget(new SkeletonConversationItem(_skeletons));
    skeletons->addWidget(new SkeletonContactItem(_skeletons));
    skeletons->addWidget(new SkeletonMessageBubble(false, _skeletons));
    skeletons->addWidget(new SkeletonMessageBubble(true, _skeletons));
    // Takes the leftover height, so the placeholders stay together at the top.
    skeletons->addStretch(1);
    columns->addWidget(_skeletons, 3);

    // The action is an empty callback: starting a chat does nothing on this page.
    _emptyState = new DesktopEmptyState(theme, QStringLiteral("No chats yet"), QStringLiteral("✉"), QStringLiteral("Start a chat"), [] {}, this);
    // With the skeletons' 3, the 2 here shares the width 3 to 2: 1000 px after spacing becomes
    // about 600 and 400, minimum widths permitting.
    columns->addWidget(_emptyState, 2);
    body->addLayout(columns, 1);
}

ColoredAvatar *GalleryPage::avatar(int index) const
{
    // value() gives a null pointer for an index outside the list, so avatar(5) is null and does
    // not assert.
    return _avatars.value(index);
}

DesktopFilterPill *GalleryPage::pill(int index) const
{
    // Valid from 0 to 3, in the order of the pill specs; null otherwise.
    return _pills.value(index);
}
