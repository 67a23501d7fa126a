// The classroom's MQTT client (MqttImSdk) under a burst of its own sends,
// as a page sends when many join at once: count channel messages handed
// over in one go, then the class's channel joined right behind them, over
// a mosquitto broker of the benchmark's own. Printed per round: when the
// broker had acknowledged the last message, and when the channel
// subscriptions asked for after them were in force, in ms from the first
// send; then the medians.
// Goal: the burst within 1 s, the join not held behind it for longer.
//
//     bench_mqttburst [rounds] [count]
//
// (5 rounds of 500 messages by default.)

#include "median.h"
#include "mosquittobroker.h"

#include "biz/im/mqtt/mqttimsdk.h"
#include "mgr/singleton.h"
#include "mgr/studentcurrentuser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

const QString kUid = QStringLiteral("20001");
const int kPatienceMs = 120000;

// The client logs every send: the figures are what is printed.
void quiet(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type >= QtWarningMsg)
        std::fprintf(stderr, "%s\n", qUtf8Printable(text));
}

bool waitFor(QSignalSpy &spy, int count)
{
    QElapsedTimer patience;
    patience.start();
    while (spy.count() < count && patience.elapsed() < kPatienceMs)
        spy.wait(100);
    return spy.count() >= count;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 5;
    const int count = argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 500;
    if (rounds < 1 || count < 1) {
        std::fprintf(stderr, "usage: bench_mqttburst [rounds] [count]\n");
        return 2;
    }
    qInstallMessageHandler(quiet);
    QTemporaryDir dir;
    MosquittoBroker broker;
    if (!broker.startWithServersIni(dir.filePath(QStringLiteral("servers.ini")))) {
        std::fprintf(stderr, "no broker\n");
        return 1;
    }
    StudentLoginDataEntity user;
    user.id = kUid;
    Singleton<StudentCurrentUser>::instance()->setUserInfo(user);
    MqttImSdk *sdk = MqttImSdk::instance();
    const QString text = QString(200, QLatin1Char('x'));

    std::printf("%d messages of %d characters, then the channel joined\n", count, int(text.size()));
    std::printf("%-6s %12s %12s\n", "round", "acked ms", "joined ms");
    std::vector<qint64> acked;
    std::vector<qint64> joined;
    for (int round = 0; round < rounds; ++round) {
        const QString classId = QStringLiteral("burst-%1").arg(round);
        sdk->destory();
        sdk->init(kUid);
        QSignalSpy loggedIn(sdk, &MqttImSdk::signal_loginSuccess);
        sdk->login(classId, kUid, QStringLiteral("session"));
        if (!waitFor(loggedIn, 1)) {
            std::fprintf(stderr, "no login\n");
            return 1;
        }
        QSignalSpy sent(sdk, &MqttImSdk::signal_sendMsgSuccess);
        QSignalSpy subscribed(sdk, &MqttImSdk::signal_joinChannelSuccess);
        QElapsedTimer clock;
        qint64 lastAck = -1;
        qint64 inChannel = -1;
        QObject::connect(sdk, &MqttImSdk::signal_sendMsgSuccess, &app, [&] {
            // The spy, connected first, has counted this one already.
            if (lastAck < 0 && sent.count() >= count)
                lastAck = clock.elapsed();
        });
        QObject::connect(sdk, &MqttImSdk::signal_joinChannelSuccess, &app, [&] {
            if (inChannel < 0 && subscribed.count() >= 2)
                inChannel = clock.elapsed();
        });
        clock.start();
        for (int i = 0; i < count; ++i)
            sdk->sendChannelMsg(text);
        sdk->joinChannel(classId, kUid);
        // The join's own notice is acknowledged too.
        if (!waitFor(sent, count) || !waitFor(subscribed, 2)) {
            std::fprintf(stderr, "round %d: %d of %d acknowledged, %d of 2 subscriptions\n", round, int(sent.count()),
                         count, int(subscribed.count()));
            return 1;
        }
        QObject::disconnect(sdk, nullptr, &app, nullptr);
        acked.push_back(lastAck);
        joined.push_back(inChannel);
        std::printf("%-6d %12lld %12lld\n", round, static_cast<long long>(lastAck), static_cast<long long>(inChannel));
    }
    std::printf("%-6s %12.0f %12.0f\n", "median", median(acked), median(joined));
    sdk->destory();
    return 0;
}
