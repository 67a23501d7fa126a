#include "networkdisconnect.h"
#include "ui_networkdisconnect.h"

#include "biz/im/agora/agoraloginmgr.h"
#include "biz/im/agora/videosdk.h"
#include "utility/durations.h"
#include "utility/translatelanguage.h"
#include "widget/classwidget.h"

#include <QTimer>

namespace {

const char kBackStyle[] = "background-color: rgba(120, 200, 140, 80%);";

} // namespace

NetworkDisconnect::NetworkDisconnect(ClassWidget *parent)
    : QWidget(parent)
    , ui(new Ui::NetworkDisconnect)
    , m_mediaBackTimer(new QTimer(this))
{
    ui->setupUi(this);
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
    networkReport(isConnected, true);
}

void NetworkDisconnect::slot_networkStatusChangeed(bool isConnected)
{
    networkReport(isConnected, false);
}

void NetworkDisconnect::networkReport(bool isConnected, bool fromRtc)
{
    m_networkLost = !isConnected;
    m_lostByRtc = fromRtc && !isConnected;
    m_rtcLossIsMedia = false;
    m_everConnected = m_everConnected || isConnected;
    showState();
}

void NetworkDisconnect::slot_mediaConnectionChanged(bool isConnected)
{
    const bool wasDown = m_mediaDown;
    m_mediaDown = !isConnected;
    // The engine tells its interruption first, then the media server's
    // loss that caused it; a media server away before it explains nothing.
    m_rtcLossIsMedia = m_mediaDown && !wasDown && m_networkLost && m_lostByRtc;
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
    if (m_networkLost && !m_everConnected) {
        text = language->getText(QStringLiteral("classunreachable"));
    } else if (m_networkLost && !m_rtcLossIsMedia) {
        text = m_lostText;
    } else if (m_mediaDown) {
        text = language->getText(QStringLiteral("mediaunreachable"));
    } else if (m_mediaBackTimer->isActive()) {
        text = language->getText(QStringLiteral("mediaback"));
        back = true;
    }
    const bool shown = !text.isEmpty();
    if (shown && text != ui->label->text()) {
        ui->label->setText(text);
        ui->widget->setStyleSheet(back ? QString::fromLatin1(kBackStyle) : m_lostStyle);
        qInfo().noquote() << QStringLiteral("network banner says: %1").arg(text);
    }
    if (isHidden() == !shown)
        return;
    qInfo("network banner %s", shown ? "shown" : "hidden");
    setVisible(shown);
}
