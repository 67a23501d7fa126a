#ifndef AUDIOMEDIAWITHAGORAMIXINGCONTROLUTIL_H
#define AUDIOMEDIAWITHAGORAMIXINGCONTROLUTIL_H

#include "utility/audiomixingtrack.h"
#include "utility/widget/audiomediacontrolutil.h"

// An audio row's control that sends the same file into the class's RTC
// channel as mixed audio, so that the students hear it, while the row's own
// (muted) player only moves the slider and the time labels. The whole time
// comes from the media storage. A file the engine cannot play (refused at
// the start, or failing once tried) leaves the row idle, not "playing" to a
// silent class, and is told by signal_onMixingFailed.
class AudioMediaWithAgoraMixingControlUtil : public AudioMediaControlUtil
{
    Q_OBJECT

public:
    explicit AudioMediaWithAgoraMixingControlUtil(QObject *parent = nullptr);
    ~AudioMediaWithAgoraMixingControlUtil() override;

    void onFinished() override;
    void onPlay() override;
    void onPause() override;
    void onResume() override;

    void setAudioFile(const QString &audioUrl, const QString &audioFilePath);
    QString getAudioFilePath() const { return m_track.filePath(); }
    bool isAudioMixingStarted() const { return m_track.isStarted(); }

signals:
    // The class cannot hear the file: the control is idle again (after
    // signal_onFinished when it was playing).
    void signal_onMixingFailed();

public slots:
    void slot_onSuccess_getAvInfoFromQiNiu(QString response);

private:
    void mixingFailed(const QString &filePath, const QString &why);

    AudioMixingTrack m_track;
    bool isOnlyLocalhasVoice = false;
};

#endif // AUDIOMEDIAWITHAGORAMIXINGCONTROLUTIL_H
