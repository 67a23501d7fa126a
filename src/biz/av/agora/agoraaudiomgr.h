#ifndef AGORAAUDIOMGR_H
#define AGORAAUDIOMGR_H

#include "mgr/singletonmgrbase.h"

#include <QString>

// Mixes a lesson audio file into the outgoing RTC audio while it plays, so
// that the other side hears it: start, pause, resume and stop through the
// engine's options. Results are the engine's codes; -7 without the
// engine, -2 when the engine cannot use the path, -1 for a stop by another
// file and -3 for a path too long for the engine's option text. A start
// the engine took may still fail once it tries the file (missing, no
// sound in it): signal_audioMixingFailed says so.
class AgoraAudioMgr : public SingletonMgrBase
{
    Q_OBJECT

public:
    explicit AgoraAudioMgr(QObject *parent = nullptr);
    ~AgoraAudioMgr() override;

    static AgoraAudioMgr *instance();

    int startAudioMixing(const QString &filePath, bool loopback, bool keepMicrophone, int cycle);
    // Stops only when filePath is the file of the last start.
    int stopAudioMixing(const QString &filePath);
    // Stops whatever plays.
    int stopAudioMixing();
    int pauseAudioMixing();
    int resumeAudioMixing();

signals:
    void signal_onStartAudioMixing();
    // The file of the last start cannot be played by the engine (at its
    // start or later): nothing of it reaches the class.
    void signal_audioMixingFailed(QString filePath, QString why);

private:
    int stopEngineMixing();
    void engineFailedToPlay(const QString &enginePath, int generation, const QString &why);

    QString m_mixingFilePath;
    // Each start's number, handed to the engine, which names it in the
    // start's failure; m_engineGeneration is the one still mixed, 0 when
    // none is.
    int m_generation = 0;
    int m_engineGeneration = 0;
};

#endif // AGORAAUDIOMGR_H
