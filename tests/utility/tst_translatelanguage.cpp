/*
 * Tests the Translatelanguage singleton, which maps text keys to English and Chinese strings read
 * from an XML language document. It checks the installed document, then scans the client's sources
 * for every key they ask for and requires both languages for each. It also confirms that one
 * instance is shared across threads, and runs lookups, a missing file and a broken file against
 * fixture documents. Every test shares the one instance, and any load, even a failed one, decides
 * what later lookups return. So installedDocumentLoadsOnFirstUse relies on nothing being loaded
 * before it, and the key check reloads the installed document with init().
 */
#include "testmain.h"
#include "utility/translatelanguage.h"

#include "testutil.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QTest>

// Student build: the default language is Chinese.
class TestTranslatelanguage : public QObject
{
    Q_OBJECT

private slots:
    void installedDocumentLoadsOnFirstUse();
    void everyKeyTheCodeAsksForHasBothLanguages();
    void instanceIsSharedAcrossThreads();

    void lookup_data();
    void lookup();
    void missingDocumentGivesEmptyTexts();
    void brokenDocumentLogsOnceAndGivesEmptyTexts();

private:
    struct KeyScan
    {
        // Every key found as a literal in a lookup, or assigned to a variable that a lookup uses.
        QSet<QString> keys;
        // Lookups whose key the scan cannot follow (file: argument).
        QStringList unresolved;
    };
    static KeyScan scanSourcesForKeys();
    static QString fixture(const QString &name);
    static void collect(QtMsgType type, const QMessageLogContext &context, const QString &message);

    // Messages gathered by collect while it is the installed handler; static because a message
    // handler is a plain function.
    static QStringList s_messages;
};

QString TestTranslatelanguage::fixture(const QString &name)
{
    // LESSONRY_TEST_DATA_DIR is a build-time string literal, joined to the folder name by literal
    // concatenation.
    return QStringLiteral(LESSONRY_TEST_DATA_DIR "/translatelanguage/") + name;
}

void TestTranslatelanguage::installedDocumentLoadsOnFirstUse()
{
    // The document shipped in the installation folder.
    Translatelanguage *texts = Translatelanguage::instance();
    QVERIFY(texts);
    // English is asked for explicitly here; the next line relies on the default language.
    QCOMPARE(texts->getText("Login", Translatelanguage::LanguageEnglish), QStringLiteral("Login"));
    QCOMPARE(texts->getText("Login"), QStringLiteral("登录"));
    // The minute text must keep exactly one "%1" placeholder for the number.
    QCOMPARE(texts->getText("minute", Translatelanguage::LanguageEnglish).count("%1"), 1);
}

namespace {

// The first argument of the call whose "(" is at open, up to the top-level
// "," or ")"; null when the parentheses do not close.
QString firstArgument(const QString &text, int open)
{
    // depth counts open parentheses from the one at open, which brings it to 1.
    int depth = 0;
    // Inside a string literal, parentheses and commas are ignored, so for getText("a,b", x) the
    // whole quoted "a,b" is returned.
    bool inString = false;
    for (int i = open; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inString) {
            // A backslash skips the next character, so an escaped quote does not end the literal.
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char('"'))
                inString = false;
            continue;
        }
        // Example: for getText("x", 1) with open at "(", depth becomes 1, the comma at depth 1
        // ends the argument, and the quoted "x" is returned trimmed; a nested call such as tr(a,
        // b) raises depth, so its comma is passed over.
        if (c == QLatin1Char('"'))
            inString = true;
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')') && --depth == 0)
            return text.mid(open + 1, i - open - 1).trimmed();
        else if (c == QLatin1Char(',') && depth == 1)
            return text.mid(open + 1, i - open - 1).trimmed();
    }
    // An unclosed call yields a null string, which the caller's isEmpty check skips.
    return QString();
}

QStringList literalsIn(const QString &text)
{
    QStringList result;
    // Captures the content between quotes, with escapes kept as written; every literal in the
    // argument counts, so a conditional such as c ? "x" : "y" yields both keys.
    static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    for (auto it = literal.globalMatch(text); it.hasNext();)
        result << it.next().captured(1);
    return result;
}

} // namespace

// Every lookup of the client's sources: Translatelanguage::getText and the
// small helpers that hand their parameter on to it (a file's own text(),
// a class's text() used by its subclasses). A key held in a variable is
// followed to the literals assigned to it in the same file.
TestTranslatelanguage::KeyScan TestTranslatelanguage::scanSourcesForKeys()
{
    struct Source
    {
        QString path;
        QString text;
    };
    QVector<Source> sources;
    // Walks every .cpp and .h file under src, in all subfolders; files that cannot be opened are
    // left out.
    QDirIterator files(QStringLiteral(LESSONRY_SOURCE_DIR "/src"), { QStringLiteral("*.cpp"), QStringLiteral("*.h") },
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            sources.append({ file.fileName(), QString::fromUtf8(file.readAll()) });
    }

    // Helpers: QString [Class::]name(const QString &key | const char *key ...)
    // whose body passes key to getText.
    struct Helper
    {
        QString name;
        QString owner; // the class, or empty for a file's own helper
        QString file;
        QString parameter;
    };
    QVector<Helper> helpers;
    // Matches a definition whose first parameter is a QString or a char pointer, with a body
    // containing no "}"; only bodies without nested braces are recognised.
    static const QRegularExpression definition(QStringLiteral(
        "\\b(?:QString|int|void|bool)\\s+(?:(\\w+)::)?(\\w+)\\(\\s*(?:const\\s+)?(?:QString\\s*&?|char\\s*\\*)\\s*(\\w+)[^)]*\\)"
        "\\s*(?:const\\s*)?\\{([^}]*)\\}"));
    for (const Source &source : sources) {
        for (auto it = definition.globalMatch(source.text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const QString parameter = match.captured(3);
            // A helper is any such function, other than getText itself, whose body calls getText
            // with that parameter as its first argument, bare or wrapped in QString::fromLatin1 or
            // QLatin1String.
            if (match.captured(2) != QLatin1String("getText")
                && QRegularExpression(QStringLiteral("getText\\(\\s*(?:QString::fromLatin1\\(|QLatin1String\\()?%1\\b")
                                          .arg(parameter))
                       .match(match.captured(4))
                       .hasMatch())
                helpers.append({ match.captured(2), match.captured(1), source.path, parameter });
        }
    }

    KeyScan scan;
    for (const Source &source : sources) {
        // Names to look for in this file: getText, the helpers defined here, and class helpers
        // whose owner's name appears in the text, which covers the files of subclasses.
        QStringList names { QStringLiteral("getText") };
        QSet<QString> helperParameters;
        for (const Helper &helper : helpers) {
            if (helper.file == source.path || (!helper.owner.isEmpty() && source.text.contains(helper.owner)))
                names << helper.name;
            // Only this file's helper parameters, to recognise the lookups inside their own
            // bodies.
            if (helper.file == source.path)
                helperParameters << helper.parameter;
        }
        // The lookbehind rejects names preceded by a word character, "." or ">", so longer
        // identifiers and member access through "." are skipped; "->" is accepted only through the
        // optional prefix, which then shows in captured(0).
        const QRegularExpression call(QStringLiteral("(?<![\\w.>])(?:Translatelanguage::instance\\(\\)->|\\w+->)?(%1)\\s*\\(")
                                          .arg(names.join(QLatin1Char('|'))));
        for (auto it = call.globalMatch(source.text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const bool isGetText = match.captured(1) == QLatin1String("getText");
            // Only getText may be reached through an object; the helpers
            // are called plainly (other objects' text() are not lookups).
            if (!isGetText && match.captured(0).contains(QLatin1String("->")))
                continue;
            // capturedEnd() - 1 is the index of the "(" that the pattern ends with.
            const QString argument = firstArgument(source.text, match.capturedEnd() - 1);
            static const QRegularExpression declaration(QStringLiteral("^(?:const\\s+)?[\\w:]+(?:\\s+|\\s*[&*]\\s*)\\w+$"));
            // An empty argument is a call without a key; a declaration-shaped argument such as
            // "const QString &key" comes from the definition or declaration of getText or a
            // helper.
            if (argument.isEmpty() || declaration.match(argument).hasMatch())
                continue; // no key given (another getText()), or a declaration
            // Literals settle the keys at once, without following any variable.
            const QStringList literals = literalsIn(argument);
            if (!literals.isEmpty()) {
                for (const QString &key : literals)
                    scan.keys.insert(key);
                continue;
            }
            static const QRegularExpression identifier(
                QStringLiteral("^(?:QString::fromLatin1\\(|QLatin1String\\(|QString::fromUtf8\\()?(\\w+)\\)?$"));
            // A bare name, or a name inside one conversion call, is a variable to follow; anything
            // else, such as an expression, is listed as unresolved.
            const QString name = identifier.match(argument).captured(1);
            if (name.isEmpty()) {
                scan.unresolved << QDir(QStringLiteral(LESSONRY_SOURCE_DIR)).relativeFilePath(source.path) + QStringLiteral(": ") + argument;
                continue;
            }
            // The name is the enclosing helper's own parameter; its keys come from the helper's
            // callers, which are scanned as calls of the helper.
            if (helperParameters.contains(name))
                continue; // inside a helper: its callers are scanned
            // Follows the variable to each assignment of a literal anywhere in the same file, e.g.
            // key = QStringLiteral("minute").
            const QRegularExpression assignment(QStringLiteral("\\b%1\\s*=\\s*(?:QStringLiteral|QLatin1String)?\\(?\\s*\"([^\"]+)\"").arg(name));
            bool found = false;
            // found is set in the increment step, so it becomes true only after at least one
            // assignment was read.
            for (auto values = assignment.globalMatch(source.text); values.hasNext(); found = true)
                scan.keys.insert(values.next().captured(1));
            if (!found)
                scan.unresolved << QDir(QStringLiteral(LESSONRY_SOURCE_DIR)).relativeFilePath(source.path) + QStringLiteral(": ") + argument;
        }
    }
    return scan;
}

void TestTranslatelanguage::everyKeyTheCodeAsksForHasBothLanguages()
{
    const KeyScan scan = scanSourcesForKeys();
    // Fails first on lookups the scan could not follow, listing file and argument, since their
    // keys would otherwise go unchecked.
    QVERIFY2(scan.unresolved.isEmpty(), qPrintable(QStringLiteral("lookups the scan cannot follow:\n")
                                                    + scan.unresolved.join(QLatin1Char('\n'))));
    // The scan finds each way of asking: directly, through a file's
    // helper, a class's helper, a helper with a number, a variable.
    for (const char *known : { "choosepicture", "suretoleaveclassroom", "switchclass", "versiontoupgrade", "minute",
                               "notanyspeakerdevices", "proxyDownloadingMaterial", "Classroom" })
        QVERIFY2(scan.keys.contains(QLatin1String(known)), known);

    Translatelanguage *texts = Translatelanguage::instance();
    // Reloading here means a fixture loaded earlier into the shared instance does not decide the
    // result.
    texts->init(); // the installed document
    QStringList missing;
    QStringList keys = scan.keys.values();
    // Sorted so the failure message lists keys in a stable order; the order of a QSet varies.
    keys.sort();
    for (const QString &key : keys) {
        // Both languages are asked for explicitly, and an empty text counts as missing.
        if (texts->getText(key, Translatelanguage::LanguageEnglish).isEmpty())
            missing << key + QStringLiteral(" (en)");
        if (texts->getText(key, Translatelanguage::LanguageChinese).isEmpty())
            missing << key + QStringLiteral(" (cn)");
    }
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("texts missing from languagesdoc.xml: ") + missing.join(QStringLiteral(", "))));
}

void TestTranslatelanguage::instanceIsSharedAcrossThreads()
{
    // Sized before any thread starts, and each thread writes only its own slot, so no two threads
    // write the same element and the vector is never reallocated.
    QVector<Translatelanguage *> seen(8, nullptr);
    QVector<QThread *> threads;
    for (int i = 0; i < seen.size(); ++i)
        threads.append(QThread::create([&seen, i]() { seen[i] = Translatelanguage::instance(); }));
    for (QThread *thread : threads)
        thread->start();
    for (QThread *thread : threads) {
        // Waits up to five seconds per thread; each thread is deleted only after it has finished.
        QVERIFY(thread->wait(5000));
        delete thread;
    }
    // All eight pointers must equal the main thread's instance.
    for (Translatelanguage *object : seen)
        QCOMPARE(object, Translatelanguage::instance());
}

void TestTranslatelanguage::lookup_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("expected");

    // Type 0 is the default language; below, 1 and 2 are cast to LanguageType and stand for
    // English and Chinese.
    QTest::newRow("default is Chinese for a student") << "Login" << 0 << "登录";
    QTest::newRow("English") << "Login" << 1 << "Login";
    QTest::newRow("Chinese") << "Login" << 2 << "登录";
    // The fixture holds "twice" two times; the later entry replaces the earlier one in both
    // languages.
    QTest::newRow("later duplicate wins, en") << "twice" << 1 << "second";
    QTest::newRow("later duplicate wins, cn") << "twice" << 2 << "第二";
    // A missing language gives empty text, not the text of the other language.
    QTest::newRow("English only, asked in Chinese") << "englishOnly" << 2 << "";
    QTest::newRow("English only, asked in English") << "englishOnly" << 1 << "only English";
    QTest::newRow("key is case-sensitive") << "login" << 1 << "lower-case key";
    QTest::newRow("unknown key") << "nothing" << 1 << "";
    QTest::newRow("empty key matches no id-less entry") << "" << 1 << "";
    // Surrounding spaces are not trimmed.
    QTest::newRow("text kept as written") << "spaced" << 1 << "  keep  spaces ";
    // Entries nested below a direct child of the root are not read.
    QTest::newRow("only direct children of the root") << "nested" << 1 << "";
}

void TestTranslatelanguage::lookup()
{
    QFETCH(QString, key);
    QFETCH(int, type);
    QFETCH(QString, expected);

    Translatelanguage *texts = Translatelanguage::instance();
    // Reloaded for every row, since other tests may leave a different document loaded.
    QVERIFY(texts->load(fixture("texts.xml")));
    QCOMPARE(texts->getText(key, Translatelanguage::LanguageType(type)), expected);
}

void TestTranslatelanguage::missingDocumentGivesEmptyTexts()
{
    Translatelanguage *texts = Translatelanguage::instance();
    const QString path = fixture("no-such-file.xml");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^文件打开失败: .*no-such-file\\.xml$")));
    // The failed load logs the expected warning with the path and returns false.
    QVERIFY(!texts->load(path));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("xml文件加载失败")));
    // After a failed load, each lookup warns again and returns an empty string.
    QCOMPARE(texts->getText("Login", Translatelanguage::LanguageEnglish), QString());
}

void TestTranslatelanguage::brokenDocumentLogsOnceAndGivesEmptyTexts()
{
    Translatelanguage *texts = Translatelanguage::instance();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^parse file failed at line 4,column \\d+,.+")));
    QVERIFY(!texts->load(fixture("broken.xml")));

    // Lookups do not parse again: each logs only the load failure. Even
    // entries before the broken one are not served.
    s_messages.clear();
    // This handler replaces QTest's own, so every message from the two lookups is recorded here
    // rather than matched against ignoreMessage.
    const QtMessageHandler previous = qInstallMessageHandler(&TestTranslatelanguage::collect);
    const QString login = texts->getText("Login", Translatelanguage::LanguageEnglish);
    const QString open = texts->getText("Open", Translatelanguage::LanguageEnglish);
    // Restored before the comparisons, so their failure output reaches QTest again.
    qInstallMessageHandler(previous);

    QCOMPARE(login, QString());
    QCOMPARE(open, QString());
    // Exactly two identical messages, one per lookup; an attempt to parse again on lookup would
    // have added its own message.
    QCOMPARE(s_messages, QStringList({ QStringLiteral("xml文件加载失败"), QStringLiteral("xml文件加载失败") }));
}

QStringList TestTranslatelanguage::s_messages;

// Keeps only the text; the type and context are dropped.
void TestTranslatelanguage::collect(QtMsgType, const QMessageLogContext &, const QString &message)
{
    s_messages.append(message);
}

LESSONRY_TEST_GUILESS_MAIN(TestTranslatelanguage)
#include "tst_translatelanguage.moc"
