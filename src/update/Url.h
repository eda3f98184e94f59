#pragma once

#include <QString>

namespace oz {

// The parts of a URL as the HTTP client reads them:
//   [scheme "://"] [user [":" password] "@"] host [":" port] [path]
// where the path starts at the first "/" or "?" after the host.
struct UrlParts
{
    QString scheme; // "http" when the URL has none
    QString user;
    QString password;
    QString host;
    QString port; // "80" when the URL has none
    bool hasPort = false;
    QString path; // at least "/"
    bool hasUser = false;

    // scheme://[user[:password]@]host[:port]path
    QString toString() const;
};

UrlParts parseUrl(const QString& url);

// The URL a Location value points to from base: an absolute URL, a path
// from the root ("/..."), or a name relative to base's directory.
QString resolveLocation(const UrlParts& base, const QString& location);

} // namespace oz
