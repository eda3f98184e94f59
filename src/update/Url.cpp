/*
 * Splits a URL into scheme, user info, host, port and path, rebuilds it with toString, and
 * resolves a redirect's Location against the URL it came from. Missing parts get defaults (scheme
 * http, port "80", path "/"), while hasPort and hasUser record what the text really had, so
 * toString writes back only those.
 */
#include "update/Url.h"

namespace oz {

UrlParts parseUrl(const QString& url)
{
    UrlParts parts;
    QString rest = url;
    const qsizetype schemeEnd = rest.indexOf(QLatin1String("://"));
    const qsizetype firstSlash = rest.indexOf(u'/');
    if (schemeEnd >= 0 && (firstSlash < 0 || firstSlash > schemeEnd)) {
        parts.scheme = rest.left(schemeEnd);
        rest = rest.mid(schemeEnd + 3);
    }
    if (parts.scheme.isEmpty())
        parts.scheme = QStringLiteral("http");

    qsizetype pathStart = rest.size();
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i] == u'/' || rest[i] == u'?') {
            pathStart = i;
            break;
        }
    }
    QString authority = rest.left(pathStart);
    parts.path = rest.mid(pathStart);
    if (parts.path.isEmpty())
        parts.path = QStringLiteral("/");
    else if (parts.path.startsWith(u'?'))
        parts.path.prepend(u'/'); // a request line needs a path before the query

    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0) {
        const QString userInfo = authority.left(at);
        authority = authority.mid(at + 1);
        parts.hasUser = true;
        const qsizetype colon = userInfo.indexOf(u':');
        parts.user = colon < 0 ? userInfo : userInfo.left(colon);
        if (colon >= 0)
            parts.password = userInfo.mid(colon + 1);
    }
    const qsizetype colon = authority.lastIndexOf(u':');
    parts.host = colon < 0 ? authority : authority.left(colon);
    parts.port = colon < 0 ? QString() : authority.mid(colon + 1);
    // "host:" names no port either.
    parts.hasPort = !parts.port.isEmpty();
    // The default port is not written back by toString, since hasPort stays false.
    if (!parts.hasPort)
        parts.port = QStringLiteral("80");
    return parts;
}

QString UrlParts::toString() const
{
    QString s = scheme + QLatin1String("://");
    if (hasUser) {
        s += user;
        // An empty password drops the colon, so "u:@h" comes back as "u@h".
        if (!password.isEmpty())
            s += u':' + password;
        s += u'@';
    }
    s += host;
    if (hasPort)
        s += u':' + port;
    return s + path;
}

QString resolveLocation(const UrlParts& base, const QString& location)
{
    const qsizetype schemeEnd = location.indexOf(QLatin1String("://"));
    const qsizetype firstSlash = location.indexOf(u'/');
    if (schemeEnd > 0 && (firstSlash < 0 || firstSlash > schemeEnd))
        return location;
    UrlParts target = base;
    if (location.startsWith(u'/')) {
        target.path = location;
    } else {
        QString dir = base.path;
        // The query is cut first so a slash inside it is not taken as a directory: base
        // "/a/b?x=/y" with "c.zip" gives "/a/c.zip".
        if (const qsizetype query = dir.indexOf(u'?'); query >= 0)
            dir.truncate(query);
        dir.truncate(dir.lastIndexOf(u'/') + 1);
        target.path = dir + location;
    }
    return target.toString();
}

} // namespace oz
