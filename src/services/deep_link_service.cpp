#include "services/deep_link_service.h"

bool DeepLinkService::isDeepLink(const QString &text)
{
    return text.startsWith(QLatin1String("corvessa://"), Qt::CaseInsensitive);
}

void DeepLinkService::initialize(const QStringList &arguments)
{
    for (const QString &argument : arguments)
        if (isDeepLink(argument)) {
            handleIncomingLink(argument);
            return;
        }
}

void DeepLinkService::setLinkHandler(Handler handler)
{
    _handler = std::move(handler);
    if (_handler && _pending) {
        const QString link = *_pending;
        _pending.reset();
        _handler(link);
    }
}

void DeepLinkService::handleIncomingLink(const QString &link)
{
    if (!isDeepLink(link))
        return;
    if (_handler)
        _handler(link);
    else
        _pending = link;
}
