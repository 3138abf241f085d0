/*
 * Switches one picker tab between a centred text line and the painted rows; both widgets stay in
 * the stack from construction on, so showing one hides the other and keeps its last contents.
 */
#include "features/search/ui/picker_list_page.h"

#include "widgets/desktop_typography.h"

#include <QLabel>

PickerListPage::PickerListPage(bool dark, ChatAvatarImages *pictures, QWidget *parent)
    : QStackedWidget(parent), _message(new QLabel), _list(new PickerRowList(dark, pictures))
{
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    _message->setMargin(24);
    const TextStyle style = DesktopTypography::listSubtitle(false, dark);
    _message->setFont(style.font);
    QPalette palette = _message->palette();
    palette.setColor(QPalette::WindowText, style.color);
    _message->setPalette(palette);
    addWidget(_message);
    addWidget(_list);
}

void PickerListPage::showMessage(const QString &text)
{
    _message->setText(text);
    setCurrentWidget(_message);
}

void PickerListPage::showRows(QList<PickerRow> rows)
{
    _list->rowModel().setRows(std::move(rows));
    setCurrentWidget(_list);
}

// The label keeps its old text while the rows show, so the current page decides whether that text
// counts.
QString PickerListPage::message() const
{
    return currentWidget() == _message ? _message->text() : QString();
}
