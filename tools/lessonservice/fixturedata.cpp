/*
 * Holds the fixed people, a week of classes placed around the service's start time, and the files
 * read from a fixture directory, and builds from them the JSON objects that the request handlers
 * answer with. The constructor fills people, classes and the run's random secrets; loadFiles then
 * reads the fixture directory, avinfo.json and, through loadMediaFiles, an optional media
 * directory. setBaseUrl must be called before answers are built, since every file address is made
 * from it. People, classes and files are not changed by any method here after loading, while
 * likes, awards, comments, key renewals, moved begin times, uploads, sessions, observer grants and
 * the upgrade answer share one mutex. resetState returns most of that shared state to its starting
 * values but leaves sessions, observer grants and the upload counter as they are.
 */
#include "fixturedata.h"

#include "mediarooms.h"

#include "parsedrequest.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QTime>

#include <algorithm>
#include <cmath>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

// Each of these eight file names must be among the loaded files, or loadFiles fails with a
// "fixture ... is missing" error.
const char kCourseware[] = "courseware.pdf";
const char kCover[] = "cover.png";
const char kAudio[] = "lesson-audio.mp3";
const char kVideo[] = "lesson-video.mp4";
const char kVideoSound[] = "lesson-video-sound.mp3";
const char kVideoCover[] = "video-cover.png";
const char kInstaller[] = "lessonry-setup.sh";
const char kBrokenInstaller[] = "lessonry-setup-broken.bin";
// One material id is used for every class; it equals the mid of the courseware entry in
// resources().
const char kMaterialId[] = "501";
// Sent as class_time for every class, whatever its begin time.
const int kClassMinutes = 25;
// storeUpload keeps at most this many uploads and drops the oldest ones beyond it.
const int kMaxUploads = 200;

// Looks up the suffix after lowercasing it, so "PNG" and "png" both give image/png. An unknown
// suffix such as "txt" gives an empty array: loadFiles then skips the file, and storeUpload falls
// back to application/octet-stream.
QByteArray contentTypeOf(const QString &suffix)
{
    static const QHash<QString, QByteArray> types = {
        { QStringLiteral("pdf"), "application/pdf" },
        { QStringLiteral("png"), "image/png" },
        { QStringLiteral("jpg"), "image/jpeg" },
        { QStringLiteral("jpeg"), "image/jpeg" },
        { QStringLiteral("gif"), "image/gif" },
        { QStringLiteral("mp3"), "audio/mpeg" },
        { QStringLiteral("m4a"), "audio/mp4" },
        { QStringLiteral("mp4"), "video/mp4" },
        { QStringLiteral("sh"), "application/x-sh" },
        { QStringLiteral("bin"), "application/octet-stream" },
    };
    return types.value(suffix.toLower());
}

// Lowercase hexadecimal MD5, 32 characters long. It is the md5 of every served file and the form a
// password must arrive in.
QString md5Hex(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// Local-time midnight of the day holding the given instant, in seconds. bookedClassDays keys its
// counts by it, and those keys match the days it builds from m_firstDay because both go through
// startOfDay.
qint64 startOfLocalDay(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).date().startOfDay().toSecsSinceEpoch();
}

// The fields of a class that the teacher's schedule and the class
// information share; planUrl is the teaching plan's address.
QJsonObject classFields(const FixtureClass &lesson, const QString &planUrl)
{
    // room_id is "room-" followed by the class id, so class 10001 gets "room-10001". begin_time
    // and status are sent as text, cls_app_num is the number of students, and cls_max_num is
    // always "6".
    return QJsonObject{
        { QStringLiteral("class_id"), lesson.id },
        { QStringLiteral("room_id"), QStringLiteral("room-") + lesson.id },
        { QStringLiteral("begin_time"), QString::number(lesson.beginTime) },
        { QStringLiteral("class_time"), kClassMinutes },
        { QStringLiteral("free_try"), lesson.freeTry },
        { QStringLiteral("cls_type"), QStringLiteral("1") },
        { QStringLiteral("type"), QStringLiteral("1") },
        { QStringLiteral("status"), QString::number(lesson.status) },
        { QStringLiteral("cls_max_num"), QStringLiteral("6") },
        { QStringLiteral("cls_app_num"), QString::number(lesson.studentIds.size()) },
        { QStringLiteral("tch_plan_url"), planUrl },
    };
}

} // namespace

// startSeconds is the service's start in seconds since the epoch; every class time below is
// derived from it or from its local date.
FixtureData::FixtureData(qint64 startSeconds)
{
    // student() only considers ids beginning with 2 and teacher() only ids beginning with 3, and
    // both skip people whose login is empty, so only some entries can sign in. The others still
    // appear in classes, and every avatar named here must be among the loaded files.
    m_people = {
        { QStringLiteral("20001"), QStringLiteral("Lily"), QStringLiteral("13800000001"), QStringLiteral("student123"),
          QStringLiteral("13800000001"), QStringLiteral("lily@example.com"), QStringLiteral("avatar-student.png"),
          QStringLiteral("2"), QStringLiteral("7"), QStringLiteral("PreA") },
        { QStringLiteral("20002"), QStringLiteral("Tom"), QString(), QString(),
          QStringLiteral("13800000002"), QStringLiteral("tom@example.com"), QStringLiteral("avatar-student2.png"),
          QStringLiteral("1"), QStringLiteral("8"), QStringLiteral("PreB") },
        { QStringLiteral("30001"), QStringLiteral("Ms. Green"), QStringLiteral("teacher@example.com"),
          QStringLiteral("teacher123"), QString(), QStringLiteral("teacher@example.com"),
          QStringLiteral("avatar-teacher.png"), QStringLiteral("2"), QString(), QString() },
        { QStringLiteral("20003"), QStringLiteral("Mia"), QString(), QString(),
          QStringLiteral("13800000003"), QStringLiteral("mia@example.com"), QStringLiteral("avatar-student.png"),
          QStringLiteral("2"), QStringLiteral("6"), QStringLiteral("PreA") },
        { QStringLiteral("20004"), QStringLiteral("Leo"), QString(), QString(),
          QStringLiteral("13800000004"), QStringLiteral("leo@example.com"), QStringLiteral("avatar-student2.png"),
          QStringLiteral("1"), QStringLiteral("9"), QStringLiteral("A1") },
        { QStringLiteral("20005"), QStringLiteral("Ava"), QString(), QString(),
          QStringLiteral("13800000005"), QStringLiteral("ava@example.com"), QStringLiteral("avatar-student.png"),
          QStringLiteral("2"), QStringLiteral("7"), QStringLiteral("PreB") },
        { QStringLiteral("20006"), QStringLiteral("Max"), QString(), QString(),
          QStringLiteral("13800000006"), QStringLiteral("max@example.com"), QStringLiteral("avatar-student2.png"),
          QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("A2") },
        { QStringLiteral("30002"), QStringLiteral("Mr. Brown"), QString(), QString(), QString(),
          QStringLiteral("brown@example.com"), QStringLiteral("avatar-teacher.png"), QStringLiteral("1"), QString(),
          QString() },
    };

    // A week from the service's start. The first class runs from the minute
    // the service started, so it can be entered at once; the second follows
    // two hours later. The student has lessons on five of the seven days
    // (with Ms. Green and Mr. Brown); the teacher has today's classes (one
    // finished, one on the meeting service) and tomorrow's (a trial class,
    // a class of five).
    const qint64 firstBegin = startSeconds - startSeconds % 60;
    // firstBegin drops the seconds of the start, so a start 125 seconds past a minute mark gives a
    // first class 5 seconds before it; today is the local date that at() counts from.
    const QDate today = QDateTime::fromSecsSinceEpoch(startSeconds).date();
    // Keeps class 10010, three hours before the start, from falling on the previous day.
    const qint64 todayStart = today.startOfDay().toSecsSinceEpoch();
    // Local wall-clock time a number of days after today; at(1, 10, 0) is tomorrow at 10:00 in the
    // service's time zone.
    auto at = [&today](int day, int hour, int minute) {
        return QDateTime(today.addDays(day), QTime(hour, minute)).toSecsSinceEpoch();
    };
    const QString green = QStringLiteral("30001");
    const QString brown = QStringLiteral("30002");
    const QString lily = QStringLiteral("20001");
    // Builds a class with only these fields set; status, useTool, freeTry and meetingId keep their
    // defaults unless the indexed assignments below change them.
    auto lesson = [](const QString &id, qint64 begin, const QString &teacher, const QStringList &students,
                     const QString &course, const QString &unit, const QString &picture) {
        FixtureClass entry;
        entry.id = id;
        entry.beginTime = begin;
        entry.teacherId = teacher;
        entry.studentIds = students;
        entry.course = course;
        entry.unit = unit;
        entry.picture = picture;
        return entry;
    };
    const QString cover = QLatin1String(kCover);
    const QString videoCover = QLatin1String(kVideoCover);
    // The order of this list matters, because the lines after it address entries by index. With
    // qMax, class 10010 begins three hours before the first class but no earlier than one minute
    // past today's midnight: a start at 01:30 places it at 00:01 today rather than the evening
    // before.
    m_classes = {
        lesson(QStringLiteral("10001"), firstBegin, green, { lily, QStringLiteral("20002") },
               QStringLiteral("Level 1"), QStringLiteral("Unit 3: Colours"), cover),
        lesson(QStringLiteral("10002"), firstBegin + 2 * 3600, green,
               { lily, QStringLiteral("20003"), QStringLiteral("20004") }, QStringLiteral("Level 1"),
               QStringLiteral("Unit 4: Animals"), videoCover),
        lesson(QStringLiteral("10010"), qMax(todayStart + 60, firstBegin - 3 * 3600), green,
               { QStringLiteral("20002"), QStringLiteral("20003"), QStringLiteral("20005") }, QStringLiteral("Level 2"),
               QStringLiteral("Unit 1: My Family"), cover),
        lesson(QStringLiteral("10011"), firstBegin + 4 * 3600, green, { QStringLiteral("20004"), QStringLiteral("20006") },
               QStringLiteral("Level 3"), QStringLiteral("Unit 2: Weather"), videoCover),
        lesson(QStringLiteral("10003"), at(1, 10, 0), green, { lily, QStringLiteral("20005") },
               QStringLiteral("Level 1"), QStringLiteral("Trial: Hello!"), cover),
        lesson(QStringLiteral("10004"), at(1, 16, 0), green,
               { lily, QStringLiteral("20002"), QStringLiteral("20003"), QStringLiteral("20004"), QStringLiteral("20005") },
               QStringLiteral("Level 1"), QStringLiteral("Unit 5: Food"), videoCover),
        lesson(QStringLiteral("10005"), at(3, 9, 30), brown, { lily, QStringLiteral("20006") },
               QStringLiteral("Phonics"), QStringLiteral("Lesson 7: Short a"), cover),
        lesson(QStringLiteral("10006"), at(4, 8, 0), brown, { lily, QStringLiteral("20003") },
               QStringLiteral("Phonics"), QStringLiteral("Lesson 8: Short e"), videoCover),
        lesson(QStringLiteral("10007"), at(4, 13, 0), green, { lily, QStringLiteral("20004") },
               QStringLiteral("Level 1"), QStringLiteral("Unit 6: Toys"), cover),
        lesson(QStringLiteral("10008"), at(4, 19, 0), brown, { lily, QStringLiteral("20005") },
               QStringLiteral("Reading"), QStringLiteral("Story 2: The Red Hen"), videoCover),
        lesson(QStringLiteral("10009"), at(6, 11, 0), green, { lily, QStringLiteral("20003") },
               QStringLiteral("Level 1"), QStringLiteral("Review: Units 3-6"), cover),
    };
    // Indexes follow the list above: 2 is class 10010, 3 is class 10011 (given useTool 1 and the
    // meeting id that teacherClassDetails sends as zoom_id), and 4 is class 10003 (freeTry "100").
    // Reordering the list moves these settings onto other classes.
    m_classes[2].status = 3;
    m_classes[3].useTool = 1;
    m_classes[3].meetingId = QStringLiteral("8123456789");
    m_classes[4].freeTry = QStringLiteral("100");
    // bookedClassDays lists the seven days counted from this date.
    m_firstDay = today;
    // Thirty-two random bytes, written as eight 32-bit words from the system generator. This is
    // the HMAC key of signallingKey and is made anew on each run, so keys handed out by an earlier
    // run no longer match.
    m_keySecret.resize(32);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(m_keySecret.data()), 8);
    // Sixteen random bytes, kept as 32 hexadecimal characters.
    quint32 tokenWords[4];
    QRandomGenerator::system()->fillRange(tokenWords);
    m_observerToken = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(tokenWords), sizeof(tokenWords)).toHex());
    // The constructor and later resets share one routine, so both give the same starting likes and
    // empty records.
    resetState();
}

// Reads every file in dir, in name order, whose suffix contentTypeOf knows, and skips the rest
// without complaint. It stops at the first failure and writes through error, which must then be
// non-null; files read before the failure stay in m_files.
bool FixtureData::loadFiles(const QString &dir, QString *error)
{
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QByteArray type = contentTypeOf(entry.suffix());
        if (type.isEmpty())
            continue;
        QFile file(entry.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString());
            return false;
        }
        ServedFile served;
        served.data = file.readAll();
        served.contentType = type;
        served.md5 = md5Hex(served.data);
        m_files.insert(entry.fileName(), served);
    }
    // Checked after the whole directory is read, so an absent required file is reported by name
    // rather than as a read error.
    for (const char *name : { kCourseware, kCover, kAudio, kVideo, kVideoSound, kVideoCover, kInstaller, kBrokenInstaller }) {
        if (!m_files.contains(QLatin1String(name))) {
            *error = QStringLiteral("fixture %1 is missing in %2").arg(QLatin1String(name), dir);
            return false;
        }
    }
    // Avatars are served by file name, so each person's avatar must have been loaded too.
    for (const FixturePerson &person : qAsConst(m_people)) {
        if (!m_files.contains(person.avatar)) {
            *error = QStringLiteral("fixture %1 is missing in %2").arg(person.avatar, dir);
            return false;
        }
    }

    // avinfo.json is read directly because its "json" suffix has no content type: the loop above
    // skipped it, and it is never served as a file.
    QFile avinfoFile(QDir(dir).filePath(QStringLiteral("avinfo.json")));
    if (!avinfoFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(avinfoFile.fileName(), avinfoFile.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument avinfo = QJsonDocument::fromJson(avinfoFile.readAll(), &parseError);
    // Anything that is not a JSON object fails here, including a valid array or an empty file.
    if (!avinfo.isObject()) {
        *error = QStringLiteral("%1 is not a JSON object: %2").arg(avinfoFile.fileName(), parseError.errorString());
        return false;
    }
    // Replaces any earlier avinfo; avinfo() looks entries up by file name.
    m_avinfo = avinfo.object();
    // Media files load last, so a media file whose name matches a fixture replaces it in m_files,
    // and its avinfo entry replaces the fixture's entry.
    return loadMediaFiles(error);
}

// Media files made by the build for the player tests, named by the
// environment variable LESSONRY_LESSON_MEDIA_DIR: served under /files/ like
// the fixtures, each with the "?avinfo" answer of its <file>.avinfo.json.
bool FixtureData::loadMediaFiles(QString *error)
{
    // With the variable unset or empty there is nothing to add, and loading still succeeds.
    const QString dir = qEnvironmentVariable("LESSONRY_LESSON_MEDIA_DIR");
    if (dir.isEmpty())
        return true;
    const QStringList filters{ QStringLiteral("*.mp4"), QStringLiteral("*.mp3") };
    const QFileInfoList entries = QDir(dir).entryInfoList(filters, QDir::Files, QDir::Name);
    for (const QFileInfo &entry : entries) {
        QFile file(entry.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString());
            return false;
        }
        ServedFile served;
        served.data = file.readAll();
        served.contentType = contentTypeOf(entry.suffix());
        served.md5 = md5Hex(served.data);
        m_files.insert(entry.fileName(), served);
        // A missing or unreadable .avinfo.json is skipped, leaving no entry for that file; one
        // that is not valid JSON stores an empty object.
        QFile info(entry.absoluteFilePath() + QStringLiteral(".avinfo.json"));
        if (info.open(QIODevice::ReadOnly))
            m_avinfo.insert(entry.fileName(), QJsonDocument::fromJson(info.readAll()).object());
    }
    return true;
}

// Not guarded by the mutex, so it belongs before requests are served; every address made later
// starts with this value.
void FixtureData::setBaseUrl(const QString &baseUrl)
{
    m_baseUrl = baseUrl;
}

QString FixtureData::baseUrl() const
{
    return m_baseUrl;
}

// The name is appended as given: a base B and "cover.png" give B/files/cover.png.
QString FixtureData::fileUrl(const QString &name) const
{
    return m_baseUrl + QStringLiteral("/files/") + name;
}

// Copies the entry into *file on a hit and leaves *file untouched on a miss.
bool FixtureData::fixtureFile(const QString &name, ServedFile *file) const
{
    const auto it = m_files.constFind(name);
    if (it == m_files.constEnd())
        return false;
    *file = it.value();
    return true;
}

// Empty object for a name without avinfo.
QJsonObject FixtureData::avinfo(const QString &name) const
{
    return m_avinfo.value(name).toObject();
}

// The stored name is the upload counter, the first 12 hex digits of the MD5, and the lowercased
// suffix. A third upload named "Photo.PNG" becomes "3-" followed by 12 hex digits and ".png",
// served as image/png. "a.xyz" keeps ".xyz" but is served as application/octet-stream, and a name
// with no short suffix gets no suffix at all.
QString FixtureData::storeUpload(const UploadedPart &part)
{
    // Only a short alphanumeric suffix of the client's file name is kept, so
    // the stored name is always safe to serve.
    const QRegularExpression suffixPattern(QStringLiteral("\\.([A-Za-z0-9]{1,5})$"));
    // The suffix must be one to five letters or digits at the very end, so "x.tar.gz" keeps "gz",
    // while "x.backup1" (seven characters) keeps nothing.
    const QRegularExpressionMatch suffix = suffixPattern.match(part.filename);

    ServedFile served;
    served.data = part.data;
    served.md5 = md5Hex(part.data);
    served.contentType = suffix.hasMatch() ? contentTypeOf(suffix.captured(1)) : QByteArray();
    if (served.contentType.isEmpty())
        served.contentType = "application/octet-stream";

    // The counter, the insertion and the trimming happen under one lock, so two uploads never
    // share a number. resetState does not reset the counter, so names stay unique across resets.
    std::lock_guard<std::mutex> lock(m_mutex);
    const QString name = QStringLiteral("%1-%2%3")
                             .arg(++m_uploadCounter)
                             .arg(served.md5.left(12))
                             .arg(suffix.hasMatch() ? QLatin1Char('.') + suffix.captured(1).toLower() : QString());
    m_uploads.insert(name, served);
    m_uploadOrder.append(name);
    // Trimming is oldest-first by upload order: the 201st upload removes the first one.
    while (m_uploadOrder.size() > kMaxUploads)
        m_uploads.remove(m_uploadOrder.takeFirst());
    // Uploads are served under /uploads/, apart from the fixtures under /files/.
    return m_baseUrl + QStringLiteral("/uploads/") + name;
}

bool FixtureData::uploadedFile(const QString &name, ServedFile *file) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_uploads.constFind(name);
    if (it == m_uploads.constEnd())
        return false;
    *file = it.value();
    return true;
}

// Student logins are compared exactly, case included. Only ids beginning with 2 are considered,
// and an empty login never matches, even when the asked login is empty too.
const FixturePerson *FixtureData::student(const QString &login) const
{
    for (const FixturePerson &candidate : m_people) {
        if (candidate.id.startsWith(QLatin1Char('2')) && !candidate.login.isEmpty() && candidate.login == login)
            return &candidate;
    }
    return nullptr;
}

// Unlike student(), the login comparison ignores case, so a teacher's email login matches in any
// capitalisation.
const FixturePerson *FixtureData::teacher(const QString &login) const
{
    for (const FixturePerson &candidate : m_people) {
        if (candidate.id.startsWith(QLatin1Char('3')) && !candidate.login.isEmpty()
            && candidate.login.compare(login, Qt::CaseInsensitive) == 0) {
            return &candidate;
        }
    }
    return nullptr;
}

// The given text must be the hexadecimal MD5 of the stored password's UTF-8 bytes, in either case.
// Sending "student123" as typed therefore fails, while its MD5 succeeds; a person without a stored
// password can never sign in.
bool FixtureData::passwordMatches(const FixturePerson &person, const QString &given)
{
    // Only the MD5 of the password signs in, as with the real service: a
    // client that sent the typed password must be refused.
    if (person.password.isEmpty() || given.isEmpty())
        return false;
    return given.compare(md5Hex(person.password.toUtf8()), Qt::CaseInsensitive) == 0;
}

// Looked up by id, so it returns null if that id leaves the list.
const FixturePerson *FixtureData::defaultStudent() const
{
    return person(QStringLiteral("20001"));
}

const FixturePerson *FixtureData::defaultTeacher() const
{
    return person(QStringLiteral("30001"));
}

// Linear search through the fixed class list.
bool FixtureData::hasClass(const QString &classId) const
{
    return findClass(classId) != nullptr;
}

// True for the class's teacher or any of its students; false for an unknown class.
bool FixtureData::isInClass(const QString &classId, const QString &uid) const
{
    const FixtureClass *lesson = findClass(classId);
    return lesson && (lesson->teacherId == uid || lesson->studentIds.contains(uid));
}

// Only the teacher passes; an empty uid is refused explicitly.
bool FixtureData::isTeacherOf(const QString &classId, const QString &uid) const
{
    const FixtureClass *lesson = findClass(classId);
    return lesson && !uid.isEmpty() && lesson->teacherId == uid;
}

// The avatar goes out as a full address under the base URL; source differs from the teacher's
// data.
QJsonObject FixtureData::studentLoginData(const FixturePerson &student) const
{
    return QJsonObject{
        { QStringLiteral("id"), student.id },
        { QStringLiteral("nickname"), student.nickname },
        { QStringLiteral("skype"), QString() },
        { QStringLiteral("qq"), QString() },
        { QStringLiteral("mobile"), student.mobile },
        { QStringLiteral("email"), student.email },
        { QStringLiteral("avatar"), fileUrl(student.avatar) },
        { QStringLiteral("source"), QStringLiteral("12") },
        { QStringLiteral("sdk_type"), 2 },
    };
}

// Same shape as the student's data without the mobile field.
QJsonObject FixtureData::teacherLoginData(const FixturePerson &teacher) const
{
    return QJsonObject{
        { QStringLiteral("id"), teacher.id },
        { QStringLiteral("nickname"), teacher.nickname },
        { QStringLiteral("skype"), QString() },
        { QStringLiteral("qq"), QString() },
        { QStringLiteral("email"), teacher.email },
        { QStringLiteral("avatar"), fileUrl(teacher.avatar) },
        { QStringLiteral("source"), QStringLiteral("13") },
        { QStringLiteral("sdk_type"), 2 },
    };
}

// Counts every class of the person by its local day, then emits exactly seven entries from
// m_firstDay onward. Classes outside that week are counted but never listed. A student with two
// classes tomorrow and none today gets class_num 0 in the first entry and 2 in the second.
QJsonArray FixtureData::bookedClassDays(const QString &studentId) const
{
    // The seven days from the service's start, days without lessons included
    // with a count of 0, as the real service lists a week.
    QHash<qint64, int> counts;
    for (const FixtureClass *lesson : classesOf(studentId))
        ++counts[startOfLocalDay(lesson->beginTime)];
    QJsonArray result;
    for (int i = 0; i < 7; ++i) {
        // Built the same way as startOfLocalDay, so these values hit the keys counted above.
        const qint64 day = m_firstDay.addDays(i).startOfDay().toSecsSinceEpoch();
        result.append(QJsonObject{
            { QStringLiteral("date_time"), day },
            { QStringLiteral("class_num"), counts.value(day) },
        });
    }
    return result;
}

// day may be any instant of the wanted day; classes are kept by their local date. The result is
// either an empty array or a single object with the day's midnight and its classes, in begin-time
// order from classesOf.
QJsonArray FixtureData::bookedClassesOfDay(const QString &studentId, qint64 day) const
{
    const QDate date = QDateTime::fromSecsSinceEpoch(day).date();
    QJsonArray lessons;
    for (const FixtureClass *lesson : classesOf(studentId)) {
        if (QDateTime::fromSecsSinceEpoch(lesson->beginTime).date() != date)
            continue;
        const FixturePerson *teacher = person(lesson->teacherId);
        QJsonArray students;
        for (const QString &sid : lesson->studentIds) {
            const FixturePerson *mate = person(sid);
            students.append(QJsonObject{
                { QStringLiteral("sid"), mate->id },
                { QStringLiteral("nickname"), mate->nickname },
                { QStringLiteral("skype"), QString() },
                { QStringLiteral("qq"), QString() },
                { QStringLiteral("pic"), fileUrl(mate->avatar) },
            });
        }
        // media_key here is the fixed "media-key-" plus the class id, not the room pin that
        // classInfo asks mediaKey for. expired_time is one day after the scheduled begin, which
        // setClassBegin does not move.
        lessons.append(QJsonObject{
            { QStringLiteral("id"), lesson->id },
            { QStringLiteral("begin_time"), QString::number(lesson->beginTime) },
            { QStringLiteral("use_tool"), QString::number(lesson->useTool) },
            { QStringLiteral("status"), QString::number(lesson->status) },
            { QStringLiteral("free_try"), lesson->freeTry },
            { QStringLiteral("cls_type"), QStringLiteral("1") },
            { QStringLiteral("type"), QStringLiteral("1") },
            { QStringLiteral("cls_max_num"), QStringLiteral("4") },
            { QStringLiteral("cls_app_num"), QString::number(lesson->studentIds.size()) },
            { QStringLiteral("materials"), QJsonObject{
                  { QStringLiteral("cname"), lesson->course },
                  { QStringLiteral("mname"), lesson->unit },
                  { QStringLiteral("pic"), fileUrl(lesson->picture) },
                  { QStringLiteral("mdl"), QString() },
                  { QStringLiteral("bdl"), QString() },
                  { QStringLiteral("pdf_md5"), fileMd5(QLatin1String(kCourseware)) },
                  { QStringLiteral("voices"), voices() },
                  { QStringLiteral("videos"), videos() },
              } },
            { QStringLiteral("teacher"), QJsonObject{
                  { QStringLiteral("tid"), teacher->id },
                  { QStringLiteral("nickname"), teacher->nickname },
                  { QStringLiteral("skype"), QString() },
                  { QStringLiteral("qq"), QString() },
                  { QStringLiteral("pic"), fileUrl(teacher->avatar) },
                  { QStringLiteral("is_tester"), QStringLiteral("0") },
                  { QStringLiteral("catalog"), QStringLiteral("1") },
              } },
            { QStringLiteral("students"), students },
            { QStringLiteral("agorainfo"), QJsonObject{
                  { QStringLiteral("class_key"), QStringLiteral("class-key-") + lesson->id },
                  // The room's pin is handed out with the class
                  // information alone, to the class's own users.
                  { QStringLiteral("media_key"), QStringLiteral("media-key-") + lesson->id },
                  { QStringLiteral("expired_time"), lesson->beginTime + 86400 },
              } },
        });
    }
    if (lessons.isEmpty())
        return QJsonArray();
    return QJsonArray{ QJsonObject{
        { QStringLiteral("timestamp"), startOfLocalDay(day) },
        { QStringLiteral("data"), lessons },
    } };
}

// Always returns two entries, for the local day of firstDay and the day after, each present even
// when it has no classes. like_num comes from likesOf, so it reflects addLike and resetState.
QJsonArray FixtureData::scheduleDays(const QString &teacherId, qint64 firstDay) const
{
    const QDate first = QDateTime::fromSecsSinceEpoch(firstDay).date();
    const QString pdf = fileUrl(QLatin1String(kCourseware));
    QJsonArray days;
    for (const QDate &date : { first, first.addDays(1) }) {
        QJsonArray classes;
        for (const FixtureClass *lesson : classesOf(teacherId)) {
            if (QDateTime::fromSecsSinceEpoch(lesson->beginTime).date() != date)
                continue;
            QJsonArray students;
            for (const QString &sid : lesson->studentIds) {
                const FixturePerson *mate = person(sid);
                students.append(QJsonObject{
                    { QStringLiteral("sid"), mate->id },
                    { QStringLiteral("nickname"), mate->nickname },
                    { QStringLiteral("like_num"), QString::number(likesOf(mate->id)) },
                    { QStringLiteral("pic"), fileUrl(mate->avatar) },
                    { QStringLiteral("age"), mate->age },
                    { QStringLiteral("grd_level"), mate->grdLevel },
                });
            }
            // The courseware address doubles as the teaching plan address; the entries added next
            // extend the shared class fields.
            QJsonObject entry = classFields(*lesson, pdf);
            entry.insert(QStringLiteral("pub_cls_id"), QStringLiteral("0"));
            entry.insert(QStringLiteral("material"), QJsonObject{
                { QStringLiteral("mid"), QLatin1String(kMaterialId) },
                { QStringLiteral("mainurl"), pdf },
                { QStringLiteral("backurl"), pdf },
                { QStringLiteral("tch_mainurl"), pdf },
                { QStringLiteral("tch_backurl"), pdf },
                { QStringLiteral("pic"), fileUrl(lesson->picture) },
            });
            // The teacher is looked up again for the nickname; the id comes straight from the
            // class.
            entry.insert(QStringLiteral("teacher"), QJsonObject{
                { QStringLiteral("tid"), lesson->teacherId },
                { QStringLiteral("nickname"), person(lesson->teacherId)->nickname },
            });
            entry.insert(QStringLiteral("students"), students);
            entry.insert(QStringLiteral("resource"), resources());
            entry.insert(QStringLiteral("use_tool"), lesson->useTool);
            classes.append(entry);
        }
        days.append(QJsonObject{
            { QStringLiteral("timestamp"), date.startOfDay().toSecsSinceEpoch() },
            { QStringLiteral("data"), classes },
        });
    }
    return days;
}

// Empty object for an unknown class. Unlike classFields, begin_time and status are numbers here,
// begin_time is the scheduled one, and the Chinese course and unit names are the same for every
// class.
QJsonObject FixtureData::teacherClassDetails(const QString &classId) const
{
    const FixtureClass *lesson = findClass(classId);
    if (!lesson)
        return QJsonObject();
    const FixturePerson *teacher = person(lesson->teacherId);
    const QString pdf = fileUrl(QLatin1String(kCourseware));
    QJsonArray students;
    for (const QString &sid : lesson->studentIds) {
        const FixturePerson *mate = person(sid);
        students.append(QJsonObject{
            { QStringLiteral("id"), mate->id },
            { QStringLiteral("nickname"), mate->nickname },
            { QStringLiteral("email"), mate->email },
            { QStringLiteral("gender"), mate->gender },
            { QStringLiteral("age"), mate->age },
            { QStringLiteral("avatar"), fileUrl(mate->avatar) },
            { QStringLiteral("grd_level"), mate->grdLevel },
        });
    }
    return QJsonObject{
        { QStringLiteral("id"), lesson->id },
        { QStringLiteral("begin_time"), lesson->beginTime },
        { QStringLiteral("class_time"), kClassMinutes },
        { QStringLiteral("status"), lesson->status },
        { QStringLiteral("use_tool"), lesson->useTool },
        { QStringLiteral("free_try"), lesson->freeTry },
        { QStringLiteral("zoom_id"), lesson->meetingId },
        { QStringLiteral("teacher"), QJsonObject{
              { QStringLiteral("id"), teacher->id },
              { QStringLiteral("nickname"), teacher->nickname },
              { QStringLiteral("email"), teacher->email },
              { QStringLiteral("skype"), QString() },
              { QStringLiteral("qq"), QString() },
              { QStringLiteral("avatar"), fileUrl(teacher->avatar) },
              { QStringLiteral("tx_identifier"), QStringLiteral("tx-") + teacher->id },
          } },
        { QStringLiteral("material"), QJsonObject{
              { QStringLiteral("id"), QLatin1String(kMaterialId) },
              { QStringLiteral("cid"), QStringLiteral("3") },
              { QStringLiteral("course_name"), QStringLiteral("少儿英语 1级") },
              { QStringLiteral("course_ename"), lesson->course },
              { QStringLiteral("stype"), QStringLiteral("1") },
              { QStringLiteral("pdf"), pdf },
              { QStringLiteral("stu_back_pdf"), pdf },
              { QStringLiteral("pdf_tch"), pdf },
              { QStringLiteral("tea_back_pdf"), pdf },
              { QStringLiteral("stype_cname"), QStringLiteral("少儿英语") },
              { QStringLiteral("stype_ename"), QStringLiteral("Kids English") },
              { QStringLiteral("cname"), QStringLiteral("第三单元：颜色") },
              { QStringLiteral("ename"), lesson->unit },
              { QStringLiteral("md5"), fileMd5(QLatin1String(kCourseware)) },
              { QStringLiteral("pic"), fileUrl(lesson->picture) },
              { QStringLiteral("count_pdf"), 1 },
              { QStringLiteral("count_voice"), 1 },
              { QStringLiteral("count_video"), 1 },
          } },
        { QStringLiteral("student"), students },
        { QStringLiteral("resource"), resources() },
    };
}

// Empty object for an unknown class. Students carry their likes and last award, and the answer
// holds the keys of the current renewal count and the time-sync figures of cs_ts.
QJsonObject FixtureData::classInfo(const QString &classId, double clientLocalTs, qint64 receivedMs) const
{
    const FixtureClass *lesson = findClass(classId);
    if (!lesson)
        return QJsonObject();
    const FixturePerson *teacher = person(lesson->teacherId);
    const QString pdf = fileUrl(QLatin1String(kCourseware));
    const QString pdfMd5 = fileMd5(QLatin1String(kCourseware));

    QJsonArray students;
    for (const QString &sid : lesson->studentIds) {
        const FixturePerson *mate = person(sid);
        const AwardRecord award = lastAwardOf(sid);
        students.append(QJsonObject{
            { QStringLiteral("sid"), mate->id },
            { QStringLiteral("nickname"), mate->nickname },
            { QStringLiteral("like_num"), QString::number(likesOf(sid)) },
            { QStringLiteral("pic"), fileUrl(mate->avatar) },
            { QStringLiteral("age"), mate->age },
            { QStringLiteral("grd_level"), mate->grdLevel },
            { QStringLiteral("lastAwardsInfo"), QJsonObject{
                  { QStringLiteral("sid"), mate->id },
                  { QStringLiteral("award_id"), award.awardId },
                  { QStringLiteral("award_time"), award.awardTime },
              } },
        });
    }

    // std::mutex is not recursive, and likesOf and lastAwardOf lock it themselves. The shared
    // values are therefore copied in their own short block rather than under a lock held across
    // those calls. A begin time set by setClassBegin replaces the scheduled one.
    int renewals = 0;
    bool commented = false;
    qint64 begin = lesson->beginTime;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        renewals = m_keyRenewals.value(lesson->id);
        commented = m_commented.contains(lesson->id);
        begin = m_beginTimes.value(lesson->id, begin);
    }

    // Taken after the students were built, so server_delay covers the time from receipt to here:
    // receivedMs 1000 and nowMs 1012 give 12.
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    QJsonObject info = classFields(*lesson, pdf);
    // Overrides the scheduled begin_time that classFields wrote with the possibly moved one.
    info.insert(QStringLiteral("begin_time"), QString::number(begin));
    const QJsonObject rest{
        { QStringLiteral("material"), QJsonObject{
              { QStringLiteral("mid"), QLatin1String(kMaterialId) },
              { QStringLiteral("pdf"), pdf },
              { QStringLiteral("md5"), pdfMd5 },
              { QStringLiteral("pdf_tch"), pdf },
              { QStringLiteral("tch_md5"), pdfMd5 },
              { QStringLiteral("pic"), fileUrl(lesson->picture) },
              { QStringLiteral("mainurl"), pdf },
              { QStringLiteral("backurl"), pdf },
              { QStringLiteral("tch_mainurl"), pdf },
              { QStringLiteral("tch_backurl"), pdf },
              { QStringLiteral("voices"), voices() },
              { QStringLiteral("videos"), videos() },
          } },
        { QStringLiteral("teacher"), QJsonObject{
              { QStringLiteral("tid"), teacher->id },
              { QStringLiteral("nickname"), teacher->nickname },
              { QStringLiteral("pic"), fileUrl(teacher->avatar) },
          } },
        { QStringLiteral("students"), students },
        { QStringLiteral("agorainfo"), QJsonObject{
              { QStringLiteral("sig_key"), QStringLiteral("sig-key-%1-%2").arg(lesson->id).arg(renewals) },
              { QStringLiteral("media_key"), mediaKey(lesson->id, QStringLiteral("media-key-%1-%2").arg(lesson->id).arg(renewals), true) },
              { QStringLiteral("record_key"), QStringLiteral("record-key-") + lesson->id },
              { QStringLiteral("expired_time"), lesson->beginTime + 86400 },
          } },
        { QStringLiteral("cs_ts"), QJsonObject{
              { QStringLiteral("client_local_ts"), clientLocalTs },
              { QStringLiteral("server_local_ts"), static_cast<double>(receivedMs) },
              { QStringLiteral("server_delay"), static_cast<double>(nowMs - receivedMs) },
          } },
        { QStringLiteral("app_config"), QJsonObject{
              { QStringLiteral("fps"), 40 },
              { QStringLiteral("video_play_mode"), 1 },
          } },
        { QStringLiteral("is_commented"), commented },
    };
    // The remaining fields are merged key by key into the shared class fields; none of their keys
    // appears in classFields.
    for (auto it = rest.constBegin(); it != rest.constEnd(); ++it)
        info.insert(it.key(), it.value());
    return info;
}

// Without rooms, the fallback is returned. Otherwise the room is first made when ensure is set,
// and its pin is returned.
QString FixtureData::mediaKey(const QString &classId, const QString &fallback, bool ensure) const
{
    if (!m_rooms)
        return fallback;
    // Handed out also when Janus is away: the room is made at the next ask.
    if (ensure)
        m_rooms->ensure(classId);
    return m_rooms->pin(classId);
}

// Each call raises the class's renewal count under the lock, so the first renewal gives
// "sig-key-10001-1" for class 10001, and classInfo then sends the same count. Unlike classInfo,
// expired_time is one day from now, not from the begin time.
QJsonObject FixtureData::renewAgoraInfo(const QString &classId)
{
    const FixtureClass *lesson = findClass(classId);
    if (!lesson)
        return QJsonObject();
    int renewals = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        renewals = ++m_keyRenewals[lesson->id];
    }
    return QJsonObject{
        { QStringLiteral("sig_key"), QStringLiteral("sig-key-%1-%2").arg(lesson->id).arg(renewals) },
        { QStringLiteral("media_key"), mediaKey(lesson->id, QStringLiteral("media-key-%1-%2").arg(lesson->id).arg(renewals), true) },
        { QStringLiteral("record_key"), QStringLiteral("record-key-") + lesson->id },
        { QStringLiteral("expired_time"), QDateTime::currentSecsSinceEpoch() + 86400 },
    };
}

// Empty for an empty uid or someone outside the class. Otherwise it is "sig-", the uid and the
// first 32 hex digits of the uid's HMAC-SHA256 under this run's secret. The key depends on the uid
// alone, so it is the same for every class that uid is in.
QString FixtureData::signallingKey(const QString &classId, const QString &uid) const
{
    if (uid.isEmpty() || !isInClass(classId, uid))
        return QString();
    const QByteArray mac = QMessageAuthenticationCode::hash(uid.toUtf8(), m_keySecret, QCryptographicHash::Sha256);
    return QStringLiteral("sig-%1-%2").arg(uid, QString::fromLatin1(mac.toHex().left(32)));
}

// The stored answer is written over these defaults field by field, and type defaults to the asked
// source.
QJsonObject FixtureData::upgradeInfo(const QString &source) const
{
    // By default the running version is the newest one: nothing is offered.
    QJsonObject info{
        { QStringLiteral("LatestVer"), QStringLiteral("1.1.5.1") },
        { QStringLiteral("ForceVer"), QStringLiteral("1.0.0.0") },
        { QStringLiteral("NoNeedVer"), QString() },
        { QStringLiteral("UpdateLog"), QString() },
        { QStringLiteral("FileMd5"), QString() },
        { QStringLiteral("DownLoadMainUrl"), QString() },
        { QStringLiteral("DownLoadBackupUrl"), QString() },
        { QStringLiteral("type"), source },
        { QStringLiteral("status"), QStringLiteral("1") },
    };
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_upgradeAnswer.constBegin(); it != m_upgradeAnswer.constEnd(); ++it)
        info.insert(it.key(), it.value());
    return info;
}

// Returns an error text, or an empty string once the answer is stored; on any error nothing
// changes. "offer" may be "installer" or "broken" and fills in an installer version, its
// upper-case MD5 and two addresses. Explicit text fields then override those, so
// {"offer":"broken","LatestVer":"2.0"} serves the broken file as version 2.0. An empty or non-text
// offer counts as absent.
QString FixtureData::setUpgradeAnswer(const QJsonObject &description)
{
    static const QStringList fields = { QStringLiteral("LatestVer"), QStringLiteral("ForceVer"),
                                        QStringLiteral("NoNeedVer"), QStringLiteral("UpdateLog"),
                                        QStringLiteral("FileMd5"), QStringLiteral("DownLoadMainUrl"),
                                        QStringLiteral("DownLoadBackupUrl"), QStringLiteral("type"),
                                        QStringLiteral("status") };
    QJsonObject answer;
    const QString installer = description.value(QStringLiteral("offer")).toString();
    if (!installer.isEmpty()) {
        const QString file = installer == QLatin1String("broken") ? QLatin1String(kBrokenInstaller)
                                                                  : QLatin1String(kInstaller);
        if (installer != QLatin1String("installer") && installer != QLatin1String("broken"))
            return QStringLiteral("\"offer\" is \"installer\" or \"broken\"");
        // A newer version whose installer the service serves; the MD5 in
        // capitals, as the real service sends it.
        answer = QJsonObject{
            { QStringLiteral("LatestVer"), QStringLiteral("1.1.5.10") },
            { QStringLiteral("UpdateLog"), QStringLiteral("Smoother whiteboard.") },
            { QStringLiteral("FileMd5"), fileMd5(file).toUpper() },
            { QStringLiteral("DownLoadMainUrl"), fileUrl(file) },
            { QStringLiteral("DownLoadBackupUrl"), m_baseUrl + QStringLiteral("/proxy/backup/") + file },
        };
    }
    for (auto it = description.constBegin(); it != description.constEnd(); ++it) {
        if (it.key() == QLatin1String("offer"))
            continue;
        if (!fields.contains(it.key()) || !it.value().isString())
            return QStringLiteral("unknown upgrade field or not a text: %1").arg(it.key());
        answer.insert(it.key(), it.value());
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_upgradeAnswer = answer;
    return QString();
}

// material_proxy_server ends with "/proxy/", so the client appends its own path and file name.
QJsonObject FixtureData::appConfig() const
{
    // The proxy serves the fixtures under /proxy/<anything>/<file name>.
    return QJsonObject{
        { QStringLiteral("material_stagnate_timeout"), QStringLiteral("15") },
        { QStringLiteral("material_proxy_server"), m_baseUrl + QStringLiteral("/proxy/") },
        { QStringLiteral("video_play_audiomixing"), QStringLiteral("1") },
    };
}

// Ignored unless uid belongs to the class; membership is checked before locking, since class lists
// never change.
void FixtureData::addLike(const QString &classId, const QString &uid)
{
    if (!isInClass(classId, uid))
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_likes[uid];
}

// Only members of the class get an award, and each replaces that uid's earlier one; the time is
// kept as text. isInClass takes no lock, so calling it under this lock is fine.
void FixtureData::recordAward(const QString &classId, const QStringList &uids, const QString &awardId, qint64 when)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const QString &uid : uids) {
        if (isInClass(classId, uid))
            m_lastAwards.insert(uid, AwardRecord{ awardId, QString::number(when) });
    }
}

// A session id already known keeps its first user. Each user keeps at most kMaxSessionsPerUser
// sessions, and the oldest is dropped together with its observer grants.
void FixtureData::addSession(const QString &sessionId, const QString &uid)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_sessions.contains(sessionId))
        return;
    m_sessions.insert(sessionId, uid);
    QStringList &own = m_userSessions[uid];
    own.append(sessionId);
    while (own.size() > kMaxSessionsPerUser) {
        const QString oldest = own.takeFirst();
        m_sessions.remove(oldest);
        m_observed.remove(oldest);
    }
}

// Splits the Cookie header at semicolons and returns the value of the first cookie whose name
// matches in any case: "a=1; phpsessid=xyz" gives "xyz". Empty when there is none.
QString FixtureData::sessionIdOf(const QString &cookieHeader)
{
    const QLatin1String name("PHPSESSID=");
    for (const QString &cookie : cookieHeader.split(QLatin1Char(';'))) {
        const QString pair = cookie.trimmed();
        if (pair.startsWith(name, Qt::CaseInsensitive))
            return pair.mid(name.size());
    }
    return QString();
}

// Empty when the cookie carries no session or the session is unknown.
QString FixtureData::sessionUser(const QString &cookieHeader) const
{
    const QString session = sessionIdOf(cookieHeader);
    if (session.isEmpty())
        return QString();
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sessions.value(session);
}

// Grants only to a known session; the class id is stored without checking that it exists.
void FixtureData::grantObserver(const QString &cookieHeader, const QString &classId)
{
    const QString session = sessionIdOf(cookieHeader);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_sessions.contains(session))
        m_observed[session].insert(classId);
}

// Both the session and the grant must still exist; a session dropped by addSession loses its
// grants.
bool FixtureData::observes(const QString &cookieHeader, const QString &classId) const
{
    const QString session = sessionIdOf(cookieHeader);
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sessions.contains(session) && m_observed.value(session).contains(classId);
}

void FixtureData::markCommented(const QString &classId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_commented.insert(classId);
}

// Likes start at 3 and 1 for two students, and uploads and the upgrade answer are cleared.
// Sessions, observer grants and the upload counter are left untouched.
void FixtureData::resetState()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_likes = { { QStringLiteral("20001"), 3 }, { QStringLiteral("20002"), 1 } };
    m_lastAwards.clear();
    m_commented.clear();
    m_keyRenewals.clear();
    m_beginTimes.clear();
    m_uploads.clear();
    m_uploadOrder.clear();
    m_upgradeAnswer = QJsonObject();
}

// Returns an error text or an empty string. Keys other than class_id and begin_time are refused. A
// missing or non-numeric begin_time reads as -1 and fails the range check, as does any fraction,
// so 1700000000.5 is refused. The moved time only affects classInfo.
QString FixtureData::setClassBegin(const QJsonObject &description)
{
    for (auto it = description.constBegin(); it != description.constEnd(); ++it) {
        if (it.key() != QLatin1String("class_id") && it.key() != QLatin1String("begin_time"))
            return QStringLiteral("unknown key \"%1\" (known: class_id, begin_time)").arg(it.key());
    }
    const QJsonValue classId = description.value(QStringLiteral("class_id"));
    if (!classId.isString())
        return QStringLiteral("\"class_id\" must be a text");
    const FixtureClass *lesson = findClass(classId.toString());
    if (!lesson)
        return QStringLiteral("no class %1").arg(classId.toString());
    // Whole seconds since 1970, no earlier than 2000 and no later than 2100.
    const double seconds = description.value(QStringLiteral("begin_time")).toDouble(-1);
    if (seconds != std::floor(seconds) || seconds < 946684800.0 || seconds > 4102444800.0)
        return QStringLiteral("\"begin_time\" must be whole seconds since 1970 between the years 2000 and 2100");
    std::lock_guard<std::mutex> lock(m_mutex);
    m_beginTimes.insert(lesson->id, static_cast<qint64>(seconds));
    return QString();
}

// Linear search. The returned pointer stays valid because m_people is filled only in the
// constructor.
const FixturePerson *FixtureData::person(const QString &id) const
{
    for (const FixturePerson &candidate : m_people) {
        if (candidate.id == id)
            return &candidate;
    }
    return nullptr;
}

const FixtureClass *FixtureData::findClass(const QString &classId) const
{
    for (const FixtureClass &lesson : m_classes) {
        if (lesson.id == classId)
            return &lesson;
    }
    return nullptr;
}

// All classes where uid teaches or learns, by begin time. The stable sort keeps list order for
// equal times.
QVector<const FixtureClass *> FixtureData::classesOf(const QString &uid) const
{
    QVector<const FixtureClass *> result;
    for (const FixtureClass &lesson : m_classes) {
        if (lesson.teacherId == uid || lesson.studentIds.contains(uid))
            result.append(&lesson);
    }
    std::stable_sort(result.begin(), result.end(), [](const FixtureClass *a, const FixtureClass *b) {
        return a->beginTime < b->beginTime;
    });
    return result;
}

// Zero for a uid never liked and not among the starting likes.
int FixtureData::likesOf(const QString &uid) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_likes.value(uid);
}

// A default record, with empty award id and time, for a uid without awards.
FixtureData::AwardRecord FixtureData::lastAwardOf(const QString &uid) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastAwards.value(uid);
}

// One audio entry whose id 601 matches the audio's mid in resources(); its md5 comes from the
// loaded file.
QJsonArray FixtureData::voices() const
{
    return QJsonArray{ QJsonObject{
        { QStringLiteral("id"), QStringLiteral("601") },
        { QStringLiteral("voice"), fileUrl(QLatin1String(kAudio)) },
        { QStringLiteral("sort"), QStringLiteral("1") },
        { QStringLiteral("voice_md5"), fileMd5(QLatin1String(kAudio)) },
        { QStringLiteral("name"), QStringLiteral("Colour song") },
    } };
}

QJsonArray FixtureData::videos() const
{
    // The client turns every "http://" of "video_sm" and "voice" into
    // "https://", which this plain-HTTP service cannot answer; the scheme in
    // capitals is left alone by that rewrite and means the same address.
    QString sound = fileUrl(QLatin1String(kVideoSound));
    sound.replace(0, 4, QStringLiteral("HTTP"));
    return QJsonArray{ QJsonObject{
        { QStringLiteral("id"), QStringLiteral("701") },
        { QStringLiteral("video"), fileUrl(QLatin1String(kVideo)) },
        { QStringLiteral("video_sm"), QString() },
        { QStringLiteral("pic"), fileUrl(QLatin1String(kVideoCover)) },
        { QStringLiteral("name"), QStringLiteral("Colours in the park") },
        { QStringLiteral("voice"), sound },
    } };
}

// Three entries whose mids match the ids used elsewhere: 501 for the material, 601 for the audio
// and 701 for the video. Only the video has a voice, and that address is not rewritten to capitals
// as in videos().
QJsonArray FixtureData::resources() const
{
    auto resource = [this](int mid, const char *name, int type, const QString &voice) {
        return QJsonObject{
            { QStringLiteral("mid"), mid },
            { QStringLiteral("name"), QLatin1String(name) },
            { QStringLiteral("type"), type },
            { QStringLiteral("path"), fileUrl(QLatin1String(name)) },
            { QStringLiteral("voice"), voice },
            { QStringLiteral("md5"), fileMd5(QLatin1String(name)) },
        };
    };
    return QJsonArray{
        resource(501, kCourseware, 1, QString()),
        resource(601, kAudio, 2, QString()),
        resource(701, kVideo, 3, fileUrl(QLatin1String(kVideoSound))),
    };
}

// Empty for a name that was not loaded.
QString FixtureData::fileMd5(const QString &name) const
{
    return m_files.value(name).md5;
}
