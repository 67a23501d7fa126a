#ifndef NOTICEBOXPACER_H
#define NOTICEBOXPACER_H

#include <QObject>
#include <QString>
#include <QStringList>

class QTimer;

// Paces the back end's notices that show in a modal box: one box at a time,
// and the next one not before kPauseMs after the last was answered, so that
// a stream of notices (from any number of senders) cannot keep a box over
// the classroom. What arrives meanwhile waits, repeats dropped, and opens
// as one box. Every notice is logged as it arrives, also those that never
// reach a box.
class NoticeBoxPacer : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPauseMs = 5000;
    // Notices that wait for the next box; a later one pushes out the oldest.
    static constexpr int kMaxWaiting = 3;
    // Of a notice's text in the log.
    static constexpr int kMaxLoggedChars = 256;

    explicit NoticeBoxPacer(QObject *parent = nullptr);

    void add(const QString &notice);
    // The box that openBox asked for was answered.
    void answered();

    bool isBoxOpen() const { return m_boxOpen; }
    QStringList waiting() const { return m_waiting; }

signals:
    // Open a box with text; answered() when it is closed.
    void openBox(const QString &text);

private:
    void openNext();

    QTimer *m_pause;
    bool m_boxOpen = false;
    QStringList m_shown;
    QStringList m_waiting;
};

#endif // NOTICEBOXPACER_H
