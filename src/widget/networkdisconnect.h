#ifndef NETWORKDISCONNECT_H
#define NETWORKDISCONNECT_H

#include <QString>
#include <QWidget>

namespace Ui {
class NetworkDisconnect;
}

class ClassWidget;
class QTimer;

// The thin banner over the top of the class page that says what of the
// class is not connected. The network: lost while any of the RTC engine,
// the signalling service and MQTT last reported itself lost (each keeps
// its own state, so the first one back does not hide the others' loss; a
// failed login or join counts as lost), said as a class that cannot be
// reached until one of them has connected on this page.
// Below that (or instead, when the RTC engine's loss was the media
// server), the sound and pictures: while the media server is away nobody
// hears or sees the user, and their return is said for a moment.
class NetworkDisconnect : public QWidget
{
    Q_OBJECT

public:
    // How long the return of the sound and pictures is said.
    static const int kMediaBackMs = 5000;

    explicit NetworkDisconnect(ClassWidget *parent);
    ~NetworkDisconnect() override;

    // What the banner says now; empty when hidden.
    QString shownText() const;

public slots:
    // The signalling service's state.
    void slot_networkStatusChangeed(bool isConnected);
    void slot_mqttStatusChanged(bool isConnected);
    void slot_mediaConnectionChanged(bool isConnected);

private:
    enum Service { Rtc, Signalling, Mqtt, ServiceCount };

    void rtcStatusChanged(bool isConnected);
    void networkReport(Service service, bool isConnected);
    bool networkLost() const;
    void showState();

    Ui::NetworkDisconnect *ui;
    QTimer *m_mediaBackTimer;
    QString m_lostText;
    QString m_lostStyle;
    bool m_lost[ServiceCount] = { false, false, false };
    // The last report was the RTC engine's loss; the media server's loss
    // right after it is what the engine lost.
    bool m_lastWasRtcLoss = false;
    bool m_rtcLossIsMedia = false;
    bool m_everConnected = false;
    bool m_mediaDown = false;
};

#endif // NETWORKDISCONNECT_H
