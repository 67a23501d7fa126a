#ifndef PICTURESOUNDSYNC_H
#define PICTURESOUNDSYNC_H

#include <QString>
#include <QVector>

class RtcPeerProcess;
class SoundTimeline;

// How far a receiver shows a sender's pictures from their sound. Both are
// helper_rtcpeer processes started with --sync-marks, the receiver bound to
// the sender's video and playing on the sink that played hears. Each change
// turns the sender's picture white as its tone starts, at one instant of
// its feed's clock (and dark and silent again); the receiver tells the
// moment its render was handed the white picture, played the moment its
// speaker played the tone's first sample, both on the machine's monotonic
// clock.
class PictureSoundSync
{
public:
    PictureSoundSync(RtcPeerProcess &sender, RtcPeerProcess &receiver, SoundTimeline &played);

    // One change there and back; false, with why, when a step did not
    // come within 15 s.
    bool change(QString *why);
    // The offset of each change so far, in ms, oldest first: positive when
    // the picture was shown after its sound was played; and in
    // pictureDelays, if given, how long after the sender took the white
    // picture the receiver showed it. False, with why, when the sender's
    // account of its marks does not match.
    bool offsets(QVector<double> *offsets, QString *why, QVector<double> *pictureDelays = nullptr);

    // The tone's onset in samples (16-bit mono at SoundTimeline::kRate):
    // its first sample above a trace of noise after at least 100 ms quiet,
    // from sample from on, where the tone (sent at half of full scale) is
    // loud within 20 ms; -1 when none.
    static int toneOnset(const QVector<qint16> &samples, int from);

private:
    RtcPeerProcess &m_sender;
    RtcPeerProcess &m_receiver;
    SoundTimeline &m_played;
    QVector<qint64> m_shownNs;
    QVector<qint64> m_heardNs;
};

#endif // PICTURESOUNDSYNC_H
