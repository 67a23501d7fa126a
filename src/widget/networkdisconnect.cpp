/*
 * Keeps one lost flag per service (RTC engine, signalling, MQTT) plus the media server's state,
 * and turns them into one banner. Every report updates its flag and then calls showState.
 * showState picks the first matching message in a fixed order: class unreachable, network lost,
 * media unreachable, media back. It hides the banner when none applies. A single-shot timer keeps
 * the "media back" message up for kMediaBackMs and calls showState again when it ends, which hides
 * the message. m_lastWasRtcLoss links an RTC loss to the media-server loss that follows it, so
 * that pair shows as a media problem.
 */
#include "networkdisconnect.h"
#include "ui_networkdisconnect.h"

#include "biz/im/agora/agoraloginmgr.h"
#include "biz/im/agora/videosdk.h"
#include "utility/durations.h"
#include "utility/translatelanguage.h"
#include "widget/classwidget.h"

#include <QTimer>

namespace {

// Opaque, like the loss's colour: the board's top bar lies under the banner.
const char kBackStyle[] = "background-color: rgb(120, 200, 140);";

} // namespace

NetworkDisconnect::NetworkDisconnect(ClassWidget *parent)
    : QWidget(parent)
    , ui(new Ui::NetworkDisconnect)
    , m_mediaBackTimer(new QTimer(this))
{
    ui->setupUi(this);
    // The lost text and style come from the form, so showState can return to them after showing
    // another message.
    m_lostText = ui->label->text();
    m_lostStyle = ui->widget->styleSheet();
    m_mediaBackTimer->setSingleShot(true);
    connect(m_mediaBackTimer, &QTimer::timeout, this, &NetworkDisconnect::showState);
    connect(VideoSDK::instance(), &VideoSDK::signal_networkStatusChanged, this,
            &NetworkDisconnect::rtcStatusChanged);
    connect(VideoSDK::instance(), &VideoSDK::signal_mediaConnectionChanged, this,
            &NetworkDisconnect::slot_mediaConnectionChanged);
    connect(AgoraLoginMgr::instance(), &AgoraLoginMgr::signal_networkStatusChanged, this,
            &NetworkDisconnect::slot_networkStatusChangeed);
}

NetworkDisconnect::~NetworkDisconnect()
{
    delete ui;
}

void NetworkDisconnect::rtcStatusChanged(bool isConnected)
{
    // What explained the engine's former loss explains no new one.
    m_rtcLossIsMedia = false;
    networkReport(Rtc, isConnected);
    // Set after networkReport, which clears the flag; set earlier, it would always read false.
    m_lastWasRtcLoss = !isConnected;
}

void NetworkDisconnect::slot_networkStatusChangeed(bool isConnected)
{
    networkReport(Signalling, isConnected);
}

void NetworkDisconnect::slot_mqttStatusChanged(bool isConnected)
{
    networkReport(Mqtt, isConnected);
}

void NetworkDisconnect::networkReport(Service service, bool isConnected)
{
    m_lost[service] = !isConnected;
    m_lastWasRtcLoss = false;
    // Once any service reports connected, this stays true for the page's life.
    m_everConnected = m_everConnected || isConnected;
    showState();
}

bool NetworkDisconnect::networkLost() const
{
    // An RTC loss attributed to the media server is left to the media messages instead.
    return m_lost[Signalling] || m_lost[Mqtt] || (m_lost[Rtc] && !m_rtcLossIsMedia);
}

void NetworkDisconnect::slot_mediaConnectionChanged(bool isConnected)
{
    const bool wasDown = m_mediaDown;
    m_mediaDown = !isConnected;
    // The engine tells its interruption first, then the media server's
    // loss that caused it; a media server away before it explains nothing.
    if (m_mediaDown && !wasDown && m_lastWasRtcLoss)
        m_rtcLossIsMedia = true;
    else if (!m_mediaDown)
        m_rtcLossIsMedia = false;
    // Any media report ends the window in which it could explain an RTC loss. Trace: RTC false
    // sets m_lastWasRtcLoss; media false then marks that loss as media, so with signalling and
    // MQTT up, networkLost() is false and "mediaunreachable" shows.
    m_lastWasRtcLoss = false;
    // The back timer starts only on a change from down to up, so a repeated connected report does
    // not restart it.
    if (m_mediaDown)
        m_mediaBackTimer->stop();
    else if (wasDown)
        m_mediaBackTimer->start(Durations::ms(kMediaBackMs));
    showState();
}

QString NetworkDisconnect::shownText() const
{
    return isHidden() ? QString() : ui->label->text();
}

void NetworkDisconnect::showState()
{
    Translatelanguage *language = Translatelanguage::instance();
    QString text;
    bool back = false;
    // Counts RTC even when its loss is the media's, so before any connection such a loss still
    // reads as class unreachable.
    const bool anyLost = m_lost[Rtc] || m_lost[Signalling] || m_lost[Mqtt];
    if (anyLost && !m_everConnected) {
        text = language->getText(QStringLiteral("classunreachable"));
    } else if (networkLost()) {
        text = m_lostText;
    } else if (m_mediaDown) {
        text = language->getText(QStringLiteral("mediaunreachable"));
    } else if (m_mediaBackTimer->isActive()) {
        text = language->getText(QStringLiteral("mediaback"));
        back = true;
    }
    const bool shown = !text.isEmpty();
    // Text and style change only when the message changes; the back message gets its own style,
    // all others the form's.
    if (shown && text != ui->label->text()) {
        ui->label->setText(text);
        ui->widget->setStyleSheet(back ? QString::fromLatin1(kBackStyle) : m_lostStyle);
        qInfo().noquote() << QStringLiteral("network banner says: %1").arg(text);
    }
    // Already in the wanted state: nothing to log or change.
    if (isHidden() == !shown)
        return;
    qInfo("network banner %s", shown ? "shown" : "hidden");
    setVisible(shown);
}
