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
// class is not connected. The network: lost while the RTC engine, the
// signalling service or MQTT last reported it lost (the last report of any
// of them decides; a failed login or join counts as lost), said as a class
// that cannot be reached until one of them has connected on this page.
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
    void slot_networkStatusChangeed(bool isConnected);
    void slot_mediaConnectionChanged(bool isConnected);

private:
    void rtcStatusChanged(bool isConnected);
    void networkReport(bool isConnected, bool fromRtc);
    void showState();

    Ui::NetworkDisconnect *ui;
    QTimer *m_mediaBackTimer;
    QString m_lostText;
    QString m_lostStyle;
    bool m_networkLost = false;
    // The last report came from the RTC engine, and the media server's
    // loss came right after it: that is what the engine lost.
    bool m_lostByRtc = false;
    bool m_rtcLossIsMedia = false;
    bool m_everConnected = false;
    bool m_mediaDown = false;
};

#endif // NETWORKDISCONNECT_H
