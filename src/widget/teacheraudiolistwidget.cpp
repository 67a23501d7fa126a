/*
 * Shows a class's audio materials in a frameless list panel, one row per material, with each row
 * built by the base list container through createItemWidget. setAudioMaterials stores the class id
 * before the rows are built, because every row's local file path is derived from it. A material
 * whose file is already on disk gets a player row. Any other material gets a download row, which
 * hands its item back once the download succeeds so the item is placed again. Closing the panel is
 * announced on the shared signal queue.
 */
#include "teacheraudiolistwidget.h"
#include "ui_teacheraudiolistwidget.h"

#include "mgr/http/networkdownloadreplyholder.h"
#include "mgr/signalqueuemgr.h"
#include "utility/appdirs.h"
#include "utility/translatelanguage.h"
#include "utility/widget/promptmessagewidget.h"
#include "widget/listitemteacheraudio.h"
#include "widget/listitemteacheraudionotdownloaded.h"

#include <QCloseEvent>
#include <QDebug>
#include <QFile>

TeacherAudioListWidget::TeacherAudioListWidget(QWidget *parent)
    : BaseListWidgetContainer<VoiceMaterial>(parent)
    , ui(new Ui::TeacherAudioListWidget)
{
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint);
    createLoadingWidget(ui->vlayoutContent);
}

TeacherAudioListWidget::~TeacherAudioListWidget()
{
    delete ui;
}

QListWidget *TeacherAudioListWidget::getListWidget()
{
    return ui->listWidget;
}

void TeacherAudioListWidget::setAudioMaterials(const QString &classId, const QVector<VoiceMaterial> &voices)
{
    m_classId = classId;
    showItems(voices, tr("no audio"));
}

QWidget *TeacherAudioListWidget::createItemWidget(QListWidgetItem *item, const VoiceMaterial &voice)
{
    // The path depends on both the material's voice address and the class download directory, so
    // m_classId must already be set when rows are built.
    const QString path = NetWorkDownloadReplyHolder::getFilePath(voice.voice, getDownloadResourceDir(m_classId));
    // Being there is enough for a player row.
    if (QFile::exists(path)) {
        qInfo("audio file:%s already exists", qUtf8Printable(path));
        auto *row = new ListItemTeacherAudio(ui->listWidget);
        row->bindData(item, voice, path);
        // The row is back to idle by then; the teacher is told the class
        // heard nothing, over this panel, where the row was pressed.
        connect(row->control(), &AudioMediaWithAgoraMixingControlUtil::signal_onMixingFailed, this, [this] {
            showPromptMessage(Translatelanguage::instance()->getText(QStringLiteral("cannotplayaudio")), this,
                              ListItemTeacherAudio::kFailureToastSeconds, false);
        });
        return row;
    }
    qInfo("audio file:%s doesn't exist", qUtf8Printable(path));
    auto *row = new ListItemTeacherAudioNotDownloaded(ui->listWidget);
    connect(row, &ListItemTeacherAudioNotDownloaded::signal_onDownloadOk, this,
            &TeacherAudioListWidget::slot_onDownloadOk);
    row->bindData(m_classId, item, voice);
    return row;
}

void TeacherAudioListWidget::slot_onDownloadOk(QListWidgetItem *item, VoiceMaterial voice)
{
    // Runs once the download row's file is on disk, so placing the item again for the same
    // material now finds the file.
    placeItemWidget(item, voice);
}

void TeacherAudioListWidget::on_closePushButton_clicked()
{
    close();
}

void TeacherAudioListWidget::closeEvent(QCloseEvent *event)
{
    BaseMainWidget::closeEvent(event);
    // Announced only after the base close handling has run.
    SignalQueueMgr::instance()->signalAudioListWidgetClosed();
}
