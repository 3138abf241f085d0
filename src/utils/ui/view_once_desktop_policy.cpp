/*
 * Shows one fixed notice through the snackbar helper and opens nothing.
 */
#include "utils/ui/view_once_desktop_policy.h"

#include "widgets/snackbar_helper.h"

void showViewOnceUnavailableOnDesktop(QWidget *context)
{
    SnackbarHelper::showInfo(context, QStringLiteral("View once messages can only be opened in the Corvessa mobile app."));
}
