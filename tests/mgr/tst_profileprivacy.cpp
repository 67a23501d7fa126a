// The profile is the user's alone: its folders 0700 and its files 0600
// under the usual umask 022, and its logs hold the secrets that requests
// and answers carry only masked. Real files made by the client's own
// writers, real answers of the stand-in lesson service.

#include "biz/httpapi/studentapis.h"
#include "lessonservice.h"
#include "mgr/http/entitynetworkreplyholder.h"
#include "mgr/http/httpmgr.h"
#include "mgr/http/networkdownloadreplyholder.h"
#include "mgr/logmgr.h"
#include "mgr/singleton.h"
#include "platform/rtc/rtcenginelog.h"
#include "servicesignin.h"
#include "testmain.h"
#include "utility/actionlog.h"
#include "utility/appdirs.h"
#include "utility/compressutil.h"
#include "utility/logsecrets.h"
#include "utility/settingsstore.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <functional>

#include <sys/stat.h>

namespace {

using FileMaker = std::function<QString()>;
using ApiCall = std::function<EntityNetworkReplyHolder *(QObject *, const LessonService &)>;

// Returns the permission bits of path itself, masked with 07777 so setuid, setgid and sticky bits
// are kept, or -1 when lstat fails; lstat does not follow a symlink, so a link reports its own
// mode, not its target's.
int modeOf(const QString &path)
{
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

// Formats a mode in base 8 for failure messages, so 448 prints as "700"; the -1 from a failed
// modeOf prints as "-1".
QString octal(int mode)
{
    return QString::number(mode, 8);
}

// Every folder from path up to top, both included.
QStringList foldersUpTo(const QString &path, const QString &top)
{
    // The walk climbs one parent at a time and stops at top or at the filesystem root, where a
    // path is its own parent, so a top that is not an ancestor still ends the loop; path /a/b/c
    // with top /a gives /a/b/c, /a/b, /a.
    QStringList folders;
    for (QString level = QDir::cleanPath(path);; level = QFileInfo(level).path()) {
        folders << level;
        if (level == QDir::cleanPath(top) || level == QFileInfo(level).path())
            break;
    }
    return folders;
}

// The values of the class's keys anywhere in an answer.
void collectKeys(const QJsonValue &value, QStringList *keys)
{
    // A value under one of these names is taken only when it is a string; a number or object under
    // such a name is searched further instead.
    static const QStringList names { QStringLiteral("sig_key"), QStringLiteral("media_key"), QStringLiteral("record_key"),
                                     QStringLiteral("class_key") };
    if (value.isArray()) {
        for (const QJsonValue &item : value.toArray())
            collectKeys(item, keys);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        // Every value whose key does not match is searched, so keys nested at any depth in objects
        // and arrays are found; a bare scalar adds nothing.
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (names.contains(it.key()) && it.value().isString())
                keys->append(it.value().toString());
            else
                collectKeys(it.value(), keys);
        }
    }
}

// An unopenable file reads as an empty string, which contains no secret.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// Registering the function types lets rows store them in QTest data columns and QFETCH them back.
Q_DECLARE_METATYPE(FileMaker)
Q_DECLARE_METATYPE(ApiCall)

class TestProfilePrivacy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void foldersArePrivate_data();
    void foldersArePrivate();
    void filesArePrivate_data();
    void filesArePrivate();
    void maskedJson_data();
    void maskedJson();
    void logsHoldSecretsOnlyMasked_data();
    void logsHoldSecretsOnlyMasked();

private:
    // Started once in initTestCase and shared by every row; the HTTP calls, the download and the
    // observer token all come from it.
    LessonService m_service;
};

// The umask is set before any client code makes a folder or file, and the service is started
// before the managers are initialised and the sign-in runs.
void TestProfilePrivacy::initTestCase()
{
    // As a login shell sets it: without the client's own care, folders
    // would be 0755 and files 0644.
    ::umask(022);
    QVERIFY(m_service.start());
    Singleton<HttpMgr>::instance()->init();
    Singleton<LogMgr>::instance()->init();
    QVERIFY(signInOnService(false));
}

void TestProfilePrivacy::cleanupTestCase()
{
    // Counterpart of the LogMgr init in initTestCase.
    Singleton<LogMgr>::instance()->closeLogFile();
}

void TestProfilePrivacy::foldersArePrivate_data()
{
    QTest::addColumn<FileMaker>("folder");
    // The mode the folder and the data root had before (an earlier
    // version's, or the user's own choice); 0: not there yet.
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");

    // Each row's FileMaker returns the folder's path, and the test expects a directory to exist
    // once it has been called; with before 0, the check is on the mode the getter leaves on a
    // fresh folder.
    QTest::newRow("logs and dumps") << FileMaker(getLogDir) << 0 << 0700;
    QTest::newRow("settings") << FileMaker(getConfigDir) << 0 << 0700;
    QTest::newRow("cut pictures") << FileMaker(getCutImageDir) << 0 << 0700;
    QTest::newRow("downloaded pictures") << FileMaker(getDownloadImageDir) << 0 << 0700;
    QTest::newRow("downloaded installers") << FileMaker(getDownloadInstallerDir) << 0 << 0700;
    QTest::newRow("downloaded materials") << FileMaker([] { return getDownloadResourceDir(); }) << 0 << 0700;
    // The same getter again, but starting from 0755 on the folder and the data root, so it checks
    // that a later call narrows folders that already exist.
    QTest::newRow("made 0755 before") << FileMaker([] { return getDownloadResourceDir(); }) << 0755 << 0700;
    // Only the others' rights go: what the user took from itself stays taken.
    QTest::newRow("made read-only by the user") << FileMaker(getLogDir) << 0555 << 0500;
}

void TestProfilePrivacy::foldersArePrivate()
{
    QFETCH(FileMaker, folder);
    QFETCH(int, before);
    QFETCH(int, after);
    const QString root = getAppDataDir();
    // With before set, the getter is called first so the folder exists to be chmodded, then the
    // folder and the data root get the old mode; the second call must then bring both to after.
    if (before) {
        const QString path = folder();
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(before)), 0);
        QCOMPARE(::chmod(QFile::encodeName(root).constData(), mode_t(before)), 0);
    }
    const QString path = folder();
    QVERIFY(QFileInfo(path).isDir());
    QStringList wrong;
    for (const QString &level : foldersUpTo(path, root)) {
        // Between the folder and the root (download/) nothing was changed.
        const int expected = before && level != path && level != root ? 0700 : after;
        // Every wrong level is collected rather than failing on the first, so one message reports
        // the whole chain.
        if (modeOf(level) != expected)
            wrong << QStringLiteral("%1 is %2, not %3").arg(level, octal(modeOf(level)), octal(expected));
        // The rows after this one start from private folders again.
        if (before)
            ::chmod(QFile::encodeName(level).constData(), 0700);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1String("; "))));
}

void TestProfilePrivacy::filesArePrivate_data()
{
    QTest::addColumn<FileMaker>("file");
    QTest::addColumn<QString>("top"); // folders from the file's up to this one are 0700 too

    // Each lambda writes through the client's own writer and returns the resulting file's path; a
    // writer that fails yields an empty path, which fails the isFile check.
    QTest::newRow("message log") << FileMaker([] {
        qInfo("a line for the file");
        Singleton<LogMgr>::instance()->flush();
        return Singleton<LogMgr>::instance()->logFilePath();
    }) << getAppDataDir();
    QTest::newRow("action log") << FileMaker([] {
        ActionLog::instance()->NormalInfo(QStringLiteral("privacy_test"), QStringLiteral("{}"));
        ActionLog::instance()->flush();
        return ActionLog::instance()->filePath();
    }) << getAppDataDir();
    // The store keeps the saved sign-in.
    QTest::newRow("settings store") << FileMaker([] {
        SettingsStore::instance().setValue(QStringLiteral("privacy/test"), QStringLiteral("key"), QStringLiteral("value"));
        SettingsStore::instance().flush();
        // The QSettings object is built only to get the native file path for that organisation and
        // application name; top for this row is the organisation's folder in the generic config
        // location, not the data root.
        return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("velmo"), QStringLiteral("privacy/test")).fileName();
    }) << QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/velmo");
    QTest::newRow("log archive") << FileMaker([] {
        const QString zip = QDir(getLogDir()).filePath(QStringLiteral("di_privacy.zip"));
        // Zips the current message log into the log folder; a failed zip returns an empty path.
        return CompressUtil::zipFiles({ Singleton<LogMgr>::instance()->logFilePath() }, zip) ? zip : QString();
    }) << getAppDataDir();
    QTest::newRow("engine log") << FileMaker([] {
        RtcEngineLog log;
        const QString path = QDir(getLogDir()).filePath(QStringLiteral("agora_privacy.log"));
        if (!log.setPath(path))
            return QString();
        log.write(QStringLiteral("a line"));
        return path;
    }) << getAppDataDir();
    // Captures this to reach m_service; owner lives only inside the lambda, and the first argument
    // of signal_onSuccess, awaited for up to 10 seconds, is taken as the saved file's path.
    QTest::newRow("download") << FileMaker([this] {
        QObject owner;
        NetWorkDownloadReplyHolder *holder = Singleton<HttpMgr>::instance()->download(
            &owner, m_service.fixtureUrl(QStringLiteral("cover.png")), getDownloadImageDir());
        QSignalSpy done(holder, &NetWorkDownloadReplyHolder::signal_onSuccess);
        return done.wait(10000) ? done.at(0).at(0).toString() : QString();
    }) << getAppDataDir();
}

void TestProfilePrivacy::filesArePrivate()
{
    QFETCH(FileMaker, file);
    QFETCH(QString, top);
    // The file is made here, inside the test function, after the umask of initTestCase is in
    // force.
    const QString path = file();
    QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
    // The file must be exactly 0600, and every folder from its own up to top exactly 0700.
    QVERIFY2(modeOf(path) == 0600, qPrintable(QStringLiteral("%1 is %2").arg(path, octal(modeOf(path)))));
    for (const QString &level : foldersUpTo(QFileInfo(path).path(), top))
        QVERIFY2(modeOf(level) == 0700, qPrintable(QStringLiteral("%1 is %2").arg(level, octal(modeOf(level)))));
}

void TestProfilePrivacy::maskedJson_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("logged");

    // In these rows only the value after a listed key is replaced by six asterisks, for strings
    // and numbers alike, while keys, spacing and the other fields stay byte for byte.
    QTest::newRow("keys deep in an answer")
        << QByteArray(R"({"data":{"agorainfo":{"sig_key":"sig-1","media_key":"pin-1","expired_time":5}}})")
        << QByteArray(R"({"data":{"agorainfo":{"sig_key":"******","media_key":"******","expired_time":5}}})");
    QTest::newRow("in an array") << QByteArray(R"([{"media_key":"a"},{"media_key":"b","id":"7"}])")
                                 << QByteArray(R"([{"media_key":"******"},{"media_key":"******","id":"7"}])");
    QTest::newRow("escaped quote in the value") << QByteArray(R"({"sig_key":"a\"b","x":1})")
                                                << QByteArray(R"({"sig_key":"******","x":1})");
    QTest::newRow("a number") << QByteArray(R"({"media_key":12345,"x":1})") << QByteArray(R"({"media_key":******,"x":1})");
    QTest::newRow("blanks around the colon") << QByteArray("{\"sig_key\" :\n \"s\"}") << QByteArray("{\"sig_key\" :\n \"******\"}");
    QTest::newRow("password, any case") << QByteArray(R"({"Password":"p","token":"t"})")
                                        << QByteArray(R"({"Password":"******","token":"******"})");
    // Only a name in key position is masked, and a plain "key" is not one of the masked names.
    QTest::newRow("a name as a value is no name") << QByteArray(R"({"note":"media_key","a":"b"})")
                                                  << QByteArray(R"({"note":"media_key","a":"b"})");
    QTest::newRow("a file's key is no secret") << QByteArray(R"({"key":"a.png","url":"http://x/a.png"})")
                                               << QByteArray(R"({"key":"a.png","url":"http://x/a.png"})");
    // A string cut off before its closing quote is still masked and gets a closing quote; text
    // that is not JSON passes through unchanged.
    QTest::newRow("cut short") << QByteArray(R"({"sig_key":"abc)") << QByteArray(R"({"sig_key":"******")");
    QTest::newRow("not JSON") << QByteArray("502 Bad Gateway") << QByteArray("502 Bad Gateway");
}

void TestProfilePrivacy::maskedJson()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, logged);
    QCOMPARE(LogSecrets::maskedJson(text), logged);
}

void TestProfilePrivacy::logsHoldSecretsOnlyMasked_data()
{
    QTest::addColumn<ApiCall>("call");
    QTest::addColumn<QString>("path");
    // Sent by the call; the answer's keys are found in the answer.
    QTest::addColumn<QStringList>("sentSecrets");

    // Captured by value, since the lambdas run in the test function after this data function has
    // returned.
    const QString classId = QString::fromLatin1(LessonService::kClassId);
    QTest::newRow("class information") << ApiCall([classId](QObject *o, const LessonService &) {
        return StudentApis::classInfo(o, classId);
    }) << "/QXV1/PcClass/classInfo" << QStringList();
    QTest::newRow("key renewal") << ApiCall([classId](QObject *o, const LessonService &) {
        return StudentApis::updateSdkSig(o, QString::fromLatin1(LessonService::kStudentId), classId);
    }) << "/QXV1/PcClass/updateSdkSig" << QStringList();
    // Each class of the day carries its room's pin.
    QTest::newRow("a day's classes") << ApiCall([](QObject *o, const LessonService &) {
        return StudentApis::getBookedClass(o, QDate::currentDate().startOfDay().toSecsSinceEpoch());
    }) << "/QXV1/PcStudents/getBookedClass" << QStringList();
    const QString password = QString::fromLatin1(LessonService::kStudentPassword);
    QTest::newRow("sign-in") << ApiCall([](QObject *o, const LessonService &) {
        return StudentApis::login(o, QString::fromLatin1(LessonService::kStudentPhone),
                                  QString::fromLatin1(LessonService::kStudentPassword));
    }) << "/QXV1/PcStudents/login"
       << QStringList { password, QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex()) };
    QTest::newRow("supervision") << ApiCall([classId](QObject *o, const LessonService &service) {
        return StudentApis::hasPermissionSupervise(service.observerToken(), classId, o);
    }) << "/QXV1/Supervise/hasPermissionSupervise" << QStringList { QStringLiteral("{token}") };
}

void TestProfilePrivacy::logsHoldSecretsOnlyMasked()
{
    QFETCH(ApiCall, call);
    QFETCH(QString, path);
    QFETCH(QStringList, sentSecrets);

    QObject owner;
    // The spies are attached after the call has returned the holder; finished.wait runs the event
    // loop for up to 10 seconds for signal_onFinish.
    EntityNetworkReplyHolder *holder = call(&owner, m_service);
    QSignalSpy succeeded(holder, &EntityNetworkReplyHolder::signal_onSuccess);
    QSignalSpy finished(holder, &EntityNetworkReplyHolder::signal_onFinish);
    QVERIFY(finished.wait(10000));
    // Exactly one success is required, and its first argument is the answer text searched below.
    QCOMPARE(succeeded.count(), 1);
    const QString answer = succeeded.at(0).at(0).toString();

    QStringList secrets;
    for (const QString &secret : sentSecrets)
        secrets << QString(secret).replace(QStringLiteral("{token}"), m_service.observerToken());
    // The answer's keys are added to the sent secrets; a row with none sent relies on its answer
    // holding at least one of the four keys, which the non-empty check enforces.
    collectKeys(QJsonDocument::fromJson(answer.toUtf8()).object(), &secrets);
    QVERIFY2(!secrets.isEmpty(), qPrintable(answer));

    // Both logs are flushed before reading, so the lines written for this call are in the files.
    Singleton<LogMgr>::instance()->flush();
    ActionLog::instance()->flush();
    const QString log = readAll(Singleton<LogMgr>::instance()->logFilePath());
    const QString actions = readAll(ActionLog::instance()->filePath());
    // The answer's line is still there, its keys masked.
    const QString answerLine = QStringLiteral("signal_onSuccess, url:%1%2, response:").arg(m_service.baseUrl(), path);
    // The answer is still logged under its URL, made from the base URL and the row's path.
    QVERIFY2(log.contains(answerLine), qPrintable(answerLine));
    // For rows with no sent secrets, a masked key must appear, showing the answer's keys were
    // logged masked rather than dropped.
    if (sentSecrets.isEmpty())
        QVERIFY(log.contains(QStringLiteral("_key\":\"******\"")));
    for (const QString &secret : qAsConst(secrets)) {
        // An empty secret would be found in any text, so it is refused before the two contains
        // checks.
        QVERIFY(!secret.isEmpty());
        QVERIFY2(!log.contains(secret), qPrintable(QStringLiteral("the log holds %1").arg(secret)));
        QVERIFY2(!actions.contains(secret), qPrintable(QStringLiteral("the action log holds %1").arg(secret)));
    }
}

LESSONRY_TEST_GUILESS_MAIN(TestProfilePrivacy)

#include "tst_profileprivacy.moc"
