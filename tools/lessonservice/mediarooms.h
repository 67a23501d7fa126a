#ifndef MEDIAROOMS_H
#define MEDIAROOMS_H

#include <QSet>
#include <QString>
#include <QUrl>

#include <mutex>

// The Janus rooms of the classes, made by the service: Janus is run with
// an admin key so that nobody else can make or take a class's room, and
// each room has a pin that only the class's participants are handed (as
// the class information's media key). Pin and room secret are derived
// from the admin key and the class id, so a restarted service hands out
// the same pins for the rooms Janus kept.
class MediaRooms
{
public:
    MediaRooms(const QUrl &janus, const QString &adminKey);

    // The pin of the class's room.
    QString pin(const QString &classId) const;
    // Makes the class's room unless it was made; false (said on stderr)
    // when Janus could not make it; it is tried again at the next call.
    bool ensure(const QString &classId);

private:
    QString derive(const char *purpose, const QString &classId) const;
    bool create(const QString &classId, QString *why) const;

    QUrl m_janus;
    QString m_adminKey;
    std::mutex m_mutex;
    QSet<QString> m_made;
};

#endif // MEDIAROOMS_H
