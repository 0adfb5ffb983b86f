#include "shell/KeptPlace.h"

#include "common/Origin.h"
#include "shell/ArticleEntry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QUrl>
#include <algorithm>

namespace {
constexpr qsizetype kMaxEntryLength = 2000;
constexpr qsizetype kMaxTitleLength = 1000;
const QString kFolder = QStringLiteral("/Giornali/");

const QString kSiteKey = QStringLiteral("site");
const QString kEntriesKey = QStringLiteral("entries");
const QString kTitlesKey = QStringLiteral("titles");
const QString kCurrentKey = QStringLiteral("current");
const QString kPositionKey = QStringLiteral("positionMs");
const QString kLengthKey = QStringLiteral("lengthMs");
// A time the file cannot mean (absurdly far) counts as none.
constexpr double kMaxMs = 1e12;

// A title as a link could show it: one line of text, of a sensible length; anything else is none.
QString checkedTitle(const QJsonValue& value)
{
    const QString title = value.toString().simplified();
    return title.size() <= kMaxTitleLength ? title : QString();
}
}  // namespace

bool isArticleEntryOf(const QString& entry, const QString& siteOrigin)
{
    if (entry.isEmpty() || entry.size() > kMaxEntryLength)
        return false;
    for (QChar c : entry) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    // The name of an article, not an address: one of another site would be read from this one.
    if (entry.startsWith(QLatin1Char('/')) || entry.contains(QLatin1String("://")))
        return false;
    // QUrl decides what the entry means once it is joined to the site, so the tests below look at
    // the parsed address rather than at the text.
    const QUrl address(siteOrigin + kFolder + entry);
    if (!address.isValid() || !address.userInfo().isEmpty() || !sameOrigin(address, QUrl(siteOrigin)))
        return false;
    // "../" would climb out of the articles' folder once the address is resolved.
    const QString path = address.adjusted(QUrl::NormalizePathSegments).path();
    // "x/../a" resolves to /Giornali/a and passes, while "../a" resolves to /a and fails. The size
    // test refuses entries such as "." or "?x", which leave only the folder itself.
    return path.startsWith(kFolder) && path.size() > kFolder.size();
}

QByteArray keptPlaceText(const KeptPlace& place)
{
    QJsonObject o;
    o.insert(kSiteKey, place.site);
    o.insert(kEntriesKey, QJsonArray::fromStringList(place.entries));
    QStringList titles = place.titles.mid(0, place.entries.size());
    while (titles.size() < place.entries.size())
        titles << QString();
    if (std::any_of(titles.cbegin(), titles.cend(), [](const QString& t) { return !t.isEmpty(); }))
        o.insert(kTitlesKey, QJsonArray::fromStringList(titles));
    if (place.article >= 0 && place.article < place.entries.size())
        o.insert(kCurrentKey, place.entries.at(place.article));
    o.insert(kPositionKey, place.positionMs);
    if (place.lengthMs > 0)
        o.insert(kLengthKey, place.lengthMs);
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

KeptPlace keptPlaceFrom(const QByteArray& text, const QString& siteOrigin, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return KeptPlace{};
    };
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &parse);
    if (parse.error != QJsonParseError::NoError)
        return fail(QStringLiteral("not readable: %1 at byte %2").arg(parse.errorString()).arg(parse.offset));
    if (!document.isObject())
        return fail(QStringLiteral("not readable: no object"));
    const QJsonObject o = document.object();
    if (!o.value(kEntriesKey).isArray() || !o.value(kSiteKey).isString())
        return fail(QStringLiteral("not readable: no site or no entries"));

    KeptPlace place;
    place.site = siteOrigin;
    // Written for another site, its entries would be read from this one: nothing comes back.
    if (!sameOrigin(QUrl(o.value(kSiteKey).toString()), QUrl(siteOrigin)))
        return place;
    const QJsonArray entries = o.value(kEntriesKey).toArray();
    const QJsonArray titles = o.value(kTitlesKey).toArray();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QJsonValue v = entries.at(i);
        const QString entry = v.toString();
        if (v.isString() && isArticleEntryOf(entry, siteOrigin) && !place.entries.contains(entry)) {
            place.entries << entry;
            place.titles << checkedTitle(titles.at(i));
        }
        if (place.entries.size() == kPlaylistCapacity)
            break;
    }
    if (std::all_of(place.titles.cbegin(), place.titles.cend(), [](const QString& t) { return t.isEmpty(); }))
        place.titles.clear();
    const int current = static_cast<int>(place.entries.indexOf(o.value(kCurrentKey).toString()));
    const double position = o.value(kPositionKey).toDouble();
    const double length = o.value(kLengthKey).toDouble();
    if (current >= 0 && o.value(kCurrentKey).isString()) {
        place.article = current;
        // A place the file cannot mean (negative, not a number, absurdly far) is the start.
        if (position > 0 && position < kMaxMs)
            place.positionMs = static_cast<qint64>(position);
        // A length that cannot hold the place is no length of that article.
        if (length > 0 && length < kMaxMs && length >= double(place.positionMs))
            place.lengthMs = static_cast<qint64>(length);
    }
    return place;
}
