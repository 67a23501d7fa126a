#include "heldsettingswrites.h"
#include "mgr/singleton.h"
#include "utility/settingsstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

const char kApplication[] = "settingsstore-test";

QString application()
{
    return QLatin1String(kApplication);
}

// Asked of QSettings once, before any write is held up: a QSettings made
// while the store's thread syncs the same file waits for that sync, and so
// for the lock a test holds.
QString storeFile(const QString &name)
{
    static QHash<QString, QString> files;
    auto found = files.find(name);
    if (found == files.end())
        found = files.insert(name, QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("velmo"), name).fileName());
    return *found;
}

// The store's file as it is on disk, read past Qt's settings cache (which
// waits for a sync under way).
QByteArray onDisk(const QString &name)
{
    QFile file(storeFile(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Holds up writes of the store's file.
class HeldWrites : public HeldSettingsWrites
{
public:
    explicit HeldWrites(const QString &name)
        : HeldSettingsWrites(storeFile(name))
    {
    }
};

// Helper run: sets count values while the file is locked and ends right
// after the lock is let go, before the writer had a chance to write them.
int writeAndEnd(int &argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString name = QString::fromLatin1(argv[2]);
    const int count = QByteArray(argv[3]).toInt();
    HeldWrites held(name);
    if (!held.isHeld())
        return 3;
    for (int i = 0; i < count; ++i)
        SettingsStore::instance().setValue(name, QStringLiteral("key%1").arg(i), i);
    held.release();
    return 0;
}

} // namespace

class TestSettingsStore : public QObject
{
    Q_OBJECT

private slots:
    void changesReadBackAtOnceAndWrittenBehindInOrder_data();
    void changesReadBackAtOnceAndWrittenBehindInOrder();
    void changesAreOnDiskWhenTheProcessEnds();
    void storeIsAnIniFileOnlyWhenNamedSo();
};

void TestSettingsStore::changesReadBackAtOnceAndWrittenBehindInOrder_data()
{
    // Changes as "key=value" or "-key" (removed); the keys as they must
    // stand on disk in the end, "key=value", or "-key" for absent.
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("one value") << QStringList{"one=1"} << QStringList{"one=1"};
    QTest::newRow("the last value wins") << QStringList{"last=1", "last=2", "last=3"} << QStringList{"last=3"};
    QTest::newRow("removed after set") << QStringList{"gone=1", "-gone"} << QStringList{"-gone"};
    QTest::newRow("set after removed") << QStringList{"back=1", "-back", "back=2"} << QStringList{"back=2"};
    QTest::newRow("keys interleaved") << QStringList{"a=1", "b=x", "a=2", "-b", "c=y", "a=3"}
                                      << QStringList{"a=3", "-b", "c=y"};
}

// While a write to disk is held up, the caller is not: its changes are
// read back at once and nothing of them is on disk yet. Let go, they are
// written in the order they were made.
void TestSettingsStore::changesReadBackAtOnceAndWrittenBehindInOrder()
{
    QFETCH(QStringList, changes);
    QFETCH(QStringList, expected);
    const QString prefix = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))
                           + QLatin1Char('_');
    SettingsStore &store = SettingsStore::instance();
    HeldWrites held(application());
    QVERIFY(held.isHeld());
    for (const QString &change : changes) {
        if (change.startsWith(QLatin1Char('-'))) {
            const QString key = prefix + change.mid(1);
            store.remove(application(), key);
            QCOMPARE(store.value(application(), key, QStringLiteral("none")).toString(), QStringLiteral("none"));
        } else {
            const QString key = prefix + change.section(QLatin1Char('='), 0, 0);
            store.setValue(application(), key, change.section(QLatin1Char('='), 1));
            QCOMPARE(store.value(application(), key).toString(), change.section(QLatin1Char('='), 1));
        }
    }
    QVERIFY2(!onDisk(application()).contains(prefix.toUtf8()), "written on the caller's thread");

    held.release();
    store.flush();
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("velmo"), application());
    for (const QString &entry : expected) {
        if (entry.startsWith(QLatin1Char('-'))) {
            QVERIFY2(!settings.contains(prefix + entry.mid(1)), qPrintable(entry));
        } else {
            const QString key = prefix + entry.section(QLatin1Char('='), 0, 0);
            QCOMPARE(settings.value(key).toString(), entry.section(QLatin1Char('='), 1));
            QCOMPARE(store.value(application(), key).toString(), entry.section(QLatin1Char('='), 1));
        }
    }
}

// A process that ends right after its last change still leaves every
// change on disk.
void TestSettingsStore::changesAreOnDiskWhenTheProcessEnds()
{
    const QString name = QStringLiteral("settingsstore-ending");
    const int count = 20;
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedChannels);
    helper.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--write-and-end"), name, QString::number(count)});
    QVERIFY(helper.waitForFinished(60000));
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), 0);
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("velmo"), name);
    for (int i = 0; i < count; ++i)
        QCOMPARE(settings.value(QStringLiteral("key%1").arg(i)).toInt(), i);
}

// The client's own store names look like paths (its folder and its role):
// such a store stays under the organisation, where its saved sign-in is
// private, and never becomes a file of that name beside the program. Only a
// store named through useIniFile() is that file.
void TestSettingsStore::storeIsAnIniFileOnlyWhenNamedSo()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SettingsStore &store = SettingsStore::instance();
    const QString pathLike = dir.filePath(QStringLiteral("binstudent_store"));
    store.setValue(pathLike, QStringLiteral("login/info"), QStringLiteral("secret"));
    const QString ini = dir.filePath(QStringLiteral("choices.ini"));
    store.useIniFile(ini);
    store.setValue(ini, QStringLiteral("MyMic"), QStringLiteral("mic"));
    store.flush();

    QVERIFY2(!QFileInfo::exists(pathLike), qPrintable(pathLike));
    const QSettings organisation(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("velmo"), pathLike);
    QCOMPARE(organisation.value(QStringLiteral("login/info")).toString(), QStringLiteral("secret"));
    const QSettings file(ini, QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("MyMic")).toString(), QStringLiteral("mic"));
}

int main(int argc, char *argv[])
{
    if (argc > 3 && qstrcmp(argv[1], "--write-and-end") == 0)
        return writeAndEnd(argc, argv);
    int result = 0;
    {
        QCoreApplication app(argc, argv);
        TestSettingsStore test;
        result = QTest::qExec(&test, argc, argv);
    }
    // As LESSONRY_TEST_MAIN (testmain.h).
    releaseSingletons();
    return result;
}

#include "tst_settingsstore.moc"
