/*
 * Builds the web addresses of the site's pages and the support mail address from values in the
 * application settings. A stored value is used only if it passes the checks here; otherwise the
 * built-in default is returned, itself unchecked. Settings are read again at each call, so a
 * changed value takes effect at the next one.
 */
#include "app/model/SiteLinks.h"

#include "app/model/QtText.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include <optional>

namespace quarnel::SiteLinks
{

namespace
{

std::optional<QString> storedText(std::string_view key)
{
    // A default-constructed QSettings finds its store by the organization and application names,
    // so these must be set before the first call.
    const QVariant value = QSettings().value(qString(key));
    if (!value.isValid() || !value.canConvert<QString>())
        return std::nullopt;
    return value.toString();
}

bool isValidSiteAddress(const QUrl &url)
{
    const QString scheme = url.scheme();
    // A query or fragment would survive the path change in `page` and end up on every page link.
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
        && !url.host().isEmpty() && url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment();
}

QUrl siteAddress()
{
    if (const std::optional<QString> stored = storedText(siteAddressKey)) {
        const QUrl url(*stored, QUrl::StrictMode);
        if (isValidSiteAddress(url))
            return url;
    }
    return QUrl(qString(defaultSiteAddress), QUrl::StrictMode);
}

// A page below the site's base path, so that a site address with a path keeps it.
QUrl page(QLatin1String path)
{
    QUrl url = siteAddress();
    QString base = url.path(QUrl::FullyEncoded);
    // With the base path "/app/", the loop leaves "/app" and "/terms" gives "/app/terms"; a bare
    // "/" becomes empty, which avoids a double slash.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + path);
    return url;
}

bool isAlphanumeric(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isValidLocalPart(std::string_view local)
{
    if (local.empty() || local.size() > 64 || local.front() == '.' || local.back() == '.'
        || local.find("..") != std::string_view::npos)
        return false;
    for (char c : local) {
        if (!isAlphanumeric(c) && c != '.' && c != '_' && c != '+' && c != '-')
            return false;
    }
    return true;
}

bool isValidDomain(std::string_view domain)
{
    if (domain.empty() || domain.size() > 253)
        return false;
    while (true) {
        const size_t dot = domain.find('.');
        // Without a further dot, `dot` is npos and the label is the whole rest. "a..b" and a
        // trailing dot yield an empty label and are refused; a single label passes.
        const std::string_view label = domain.substr(0, dot);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (char c : label) {
            if (!isAlphanumeric(c) && c != '-')
                return false;
        }
        if (dot == std::string_view::npos)
            return true;
        domain.remove_prefix(dot + 1);
    }
}

} // namespace

QUrl home()
{
    return siteAddress();
}

QUrl changelog()
{
    return page(QLatin1String("/changelog"));
}

QUrl terms()
{
    return page(QLatin1String("/terms"));
}

QUrl privacy()
{
    return page(QLatin1String("/privacy"));
}

bool isValidSupportAddress(std::string_view address)
{
    const size_t at = address.find('@');
    if (at == std::string_view::npos || address.size() > 254)
        return false;
    // The split is at the first @; a second one falls into the domain, whose character check
    // refuses it.
    return isValidLocalPart(address.substr(0, at)) && isValidDomain(address.substr(at + 1));
}

std::string supportAddress()
{
    if (const std::optional<QString> stored = storedText(supportAddressKey)) {
        std::string address = stored->toStdString();
        if (isValidSupportAddress(address))
            return address;
    }
    return std::string(defaultSupportAddress);
}

} // namespace quarnel::SiteLinks
