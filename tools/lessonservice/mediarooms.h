#ifndef MEDIAROOMS_H
#define MEDIAROOMS_H

#include <QString>
#include <QUrl>

// The Janus rooms of the classes, made by the service: Janus is run with
// an admin key so that nobody else can make or take a class's room, and
// each room has a pin that only the class's participants are handed (as
// the class information's media key). Pin and room secret are derived
// from the admin key and the class id, so a restarted service hands out
// the same pins for the rooms Janus kept.
class MediaRooms
{
public:
    // A key file longer than this is no key.
    static const int kMaxKeyBytes = 1024;

    MediaRooms(const QUrl &janus, const QString &adminKey);

    // The admin key from a file only its owner, this user, may read or
    // write (the key lets its holder make, take over and destroy every
    // room); false with why otherwise.
    static bool readAdminKey(const QString &path, QString *key, QString *why);

    // The pin of the class's room.
    QString pin(const QString &classId) const;
    // Makes the class's room unless Janus has it now: a room destroyed or
    // lost with a restart of Janus is made again. False (said on stderr)
    // when Janus could not make it; it is tried again at the next call.
    bool ensure(const QString &classId);

private:
    QString derive(const char *purpose, const QString &classId) const;
    bool create(const QString &classId, QString *why) const;

    QUrl m_janus;
    QString m_adminKey;
};

#endif // MEDIAROOMS_H
