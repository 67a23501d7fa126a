/*
 * A row in the teacher's audio list. It binds one voice material and its file, and hands playback
 * to m_control. Its own AVPlayer plays the same file muted and feeds the slider and time labels.
 * Clicking play makes this row the list's current item, announces the play through SignalQueueMgr,
 * starts m_control, and then waits once for the engine's next start-mixing signal so another start
 * stops this row. The name's colour follows the play state, and the background follows whether the
 * row is current. Closing the list panel resets playback.
 */
#include "listitemteacheraudio.h"
#include "ui_listitemteacheraudio.h"

#include "biz/av/agora/agoraaudiomgr.h"
#include "mgr/signalqueuemgr.h"
#include "platform/player/audiooutput.h"
#include "platform/player/avplayer.h"
#include "utility/widget/playbackslots.h"
#include "utility/widget/stylesheetutil.h"

#include <QDebug>
#include <QListWidget>

ListItemTeacherAudio::ListItemTeacherAudio(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::ListItemTeacherAudio)
{
    ui->setupUi(this);
    // Plain text, so a material's name is never read as rich-text markup.
    ui->labelName->setTextFormat(Qt::PlainText);
    ui->sliderMedia->setEnabled(false);
    // Reports its position often enough for a smooth slider.
    m_player = new QtAV::AVPlayer(this);
    connectPlaybackSlots(&m_control, this);
    m_control.init(m_player, ui->btnPlay, ui->sliderMedia, ui->labelCurTime, ui->labelWholeTime);
    // Every row listens for the panel closing and resets its own control there, whether or not it
    // is playing.
    connect(SignalQueueMgr::instance(), &SignalQueueMgr::signal_audio_list_widget_closed, this,
            &ListItemTeacherAudio::slot_list_widget_closed);
}

ListItemTeacherAudio::~ListItemTeacherAudio()
{
    // A row that goes while it plays leaves nothing playing in the engine.
    if (m_control.getIsPlaying())
        m_control.reset();
    delete ui;
}

void ListItemTeacherAudio::bindData(QListWidgetItem *item, const VoiceMaterial &voice, const QString &audioFilePath)
{
    qInfo("bindData, audioFilePath:%s", qUtf8Printable(audioFilePath));
    // Kept so the row can make itself current and find its list later; a null item, or one not yet
    // in a list, means the row never follows the list's current item.
    m_item = item;
    if (item && item->listWidget()) {
        // UniqueConnection keeps a second bindData into the same list from calling the slot twice
        // per change.
        connect(item->listWidget(), &QListWidget::currentItemChanged, this,
                &ListItemTeacherAudio::slot_currentItemChanged, Qt::UniqueConnection);
    }
    m_control.setAudioFile(voice.voice, audioFilePath);
    ui->labelName->setText(voice.name);
    m_player->setFile(audioFilePath);
    // Muted here because the row's player only times the slider; what is heard comes through
    // m_control.
    m_player->audio()->setMute(true);
}

void ListItemTeacherAudio::on_btnPlay_clicked()
{
    qInfo("on_btnPlay_clicked");
    // Making the row current also reaches slot_currentItemChanged in every row of the list, which
    // moves the highlight here.
    if (m_item && m_item->listWidget())
        m_item->listWidget()->setCurrentItem(m_item);
    SignalQueueMgr::instance()->signalAudioPlay();
    m_control.onPlayButtonClicked();
    // The row that plays is stopped when any row starts the engine next.
    connect(AgoraAudioMgr::instance(), &AgoraAudioMgr::signal_onStartAudioMixing, this,
            &ListItemTeacherAudio::slot_onStartAudioMixing, Qt::UniqueConnection);
}

void ListItemTeacherAudio::slot_onStartAudioMixing()
{
    qWarning("slot_onStartAudioMixing");
    if (m_control.getIsPlaying()) {
        qInfo("reset mediaplayer");
        m_control.reset();
    }
    qInfo("disconnect signal_onStartAudioMixing");
    // Disconnected after one call; the next click on play connects it again.
    disconnect(AgoraAudioMgr::instance(), &AgoraAudioMgr::signal_onStartAudioMixing, this,
               &ListItemTeacherAudio::slot_onStartAudioMixing);
}

void ListItemTeacherAudio::setAudioNameStatus()
{
    // Called on play and on finish only; pause and resume leave the colour as it was.
    const QString color = QLatin1String(m_control.getIsPlaying() ? kPlayingNameColor : kNameColor);
    qInfo("setAudioNameStatus newColor:%s", qUtf8Printable(color));
    StyleSheetUtil::setColor(ui->labelName, QStringLiteral("QLabel"), color);
}

void ListItemTeacherAudio::slot_onPlay()
{
    setAudioNameStatus();
}

void ListItemTeacherAudio::slot_onPause() {}

void ListItemTeacherAudio::slot_onResume() {}

void ListItemTeacherAudio::slot_onFinished()
{
    setAudioNameStatus();
}

void ListItemTeacherAudio::slot_durationChanged(qlonglong) {}

void ListItemTeacherAudio::slot_currentItemChanged(QListWidgetItem *current, QListWidgetItem *previous)
{
    // The list is found through this row's own item, and rows are logged as -1 when there is no
    // list or no item.
    QListWidget *list = m_item ? m_item->listWidget() : nullptr;
    qInfo("slot_currentItemChanged current:%d, previous:%d", list && current ? list->row(current) : -1,
          list && previous ? list->row(previous) : -1);
    if (!list)
        return;
    // Each row in the list gets the signal, but only the row that became current, or the one that
    // stopped being current, repaints; when a row is both, the current branch wins.
    if (current && list->itemWidget(current) == this)
        StyleSheetUtil::setBackgroundColor(ui->widgetRoot, QStringLiteral("QWidget#widgetRoot"),
                                           QLatin1String(kCurrentBackground));
    else if (previous && list->itemWidget(previous) == this)
        StyleSheetUtil::setBackgroundColor(ui->widgetRoot, QStringLiteral("QWidget#widgetRoot"),
                                           QLatin1String(kBackground));
}

void ListItemTeacherAudio::slot_list_widget_closed()
{
    m_control.reset();
}
