/*
 * Shows a message the local user sent, with a send-state icon beside it. The icon animates while
 * the message is in flight, hides on success, and turns into a failure icon that can be clicked to
 * resend. Every bubble listens to the messaging manager's success and error signals for all
 * messages and acts only on those carrying its own msgId. The loading animation's frame counter is
 * one variable shared by all bubbles.
 */
#include "widgetmessageitemright.h"
#include "ui_widgetmessageitemright.h"

#include "biz/im/agora/agoramsgmgr.h"
#include "utility/durations.h"

#include <QEvent>

namespace {

// Each tick of any bubble's loading timer advances this one counter, so several bubbles sending at
// once step it together.
int s_loadingFrame = 1;

} // namespace

WidgetMessageItemRight::WidgetMessageItemRight(QWidget *parent)
    : WidgetMessageItemBase(parent)
    , ui(new Ui::WidgetMessageItemRight)
{
    ui->setupUi(this);
    setHeadLabel(ui->labelHead);
    // The filter catches clicks on the state icon, which eventFilter turns into a resend while the
    // bubble is failed.
    ui->labelSendState->installEventFilter(this);
    AgoraMsgMgr *messages = AgoraMsgMgr::instance();
    connect(messages, &AgoraMsgMgr::signal_onMessageSendError, this, &WidgetMessageItemRight::slot_onMessageSendError);
    connect(messages, &AgoraMsgMgr::signal_onMessageSendSuccess, this,
            &WidgetMessageItemRight::slot_onMessageSendSuccess);
    connect(&m_loadingTimer, &QTimer::timeout, this, &WidgetMessageItemRight::slot_showLoadingImage);
}

WidgetMessageItemRight::~WidgetMessageItemRight()
{
    delete ui;
}

int WidgetMessageItemRight::loadingFrame()
{
    return s_loadingFrame;
}

void WidgetMessageItemRight::bindData(const QString &content, const IMMsgType &type, const QString &headUrl,
                                      const QString &msgId)
{
    if (type == IM_Text) {
        m_content = content;
        setTextMessage(content, ui->labelMessage, ui->labelName->height());
    } else if (type == IM_Picture) {
        m_content = content;
        setChatImage(content, ui->labelMessage);
    } else {
        qWarning("bindData:not recognized message type");
        return;
    }
    setHead(headUrl, ui->labelHead);
    setTime(ui->labelTime);
    // Stored before the empty check so the success and error slots can match against it; they
    // ignore a bubble whose id is empty.
    m_msgId = msgId;
    if (msgId.isEmpty()) {
        // No report will ever come for a message the service did not take.
        qWarning("message not taken by the signalling service: shown as failed");
        enterFailed();
        return;
    }
    enterSending();
}

void WidgetMessageItemRight::enterSending()
{
    m_sendState = Sending;
    ui->labelSendState->show();
    ui->labelSendState->setStyleSheet(QStringLiteral("background-image: url(:/image/loading/loading_1.png);"));
    m_loadingTimer.start(Durations::ms(kLoadingFrameMs));
}

void WidgetMessageItemRight::enterFailed()
{
    m_sendState = Failed;
    m_loadingTimer.stop();
    ui->labelSendState->show();
    ui->labelSendState->setStyleSheet(QStringLiteral("background-image: url(:/image/class/icon_fail.png);"));
}

void WidgetMessageItemRight::slot_showLoadingImage()
{
    // Cycles from 1 to kLoadingFrames and back, after loading_1 set by enterSending; with, say, 8
    // frames, 8 % 8 + 1 gives 1 and 3 % 8 + 1 gives 4.
    s_loadingFrame = s_loadingFrame % kLoadingFrames + 1;
    ui->labelSendState->setStyleSheet(
        QStringLiteral("background-image: url(:/image/loading/loading_%1.png);").arg(s_loadingFrame));
}

void WidgetMessageItemRight::slot_onMessageSendSuccess(QString msgId)
{
    // Every bubble receives every report; only the bubble whose id matches changes.
    if (m_msgId.isEmpty() || msgId != m_msgId)
        return;
    m_sendState = Sent;
    ui->labelSendState->hide();
    m_loadingTimer.stop();
}

void WidgetMessageItemRight::slot_onMessageSendError(QString msgId, int ecode)
{
    if (m_msgId.isEmpty() || msgId != m_msgId)
        return;
    qWarning("send failed, msgId:%s, ecode:%d", qUtf8Printable(msgId), ecode);
    enterFailed();
}

bool WidgetMessageItemRight::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->labelSendState && event->type() == QEvent::MouseButtonRelease && m_sendState == Failed) {
        // A refused resend (the message is no longer kept, or the service
        // is out of the channel) leaves the bubble failed, so the user can
        // try again; only a resend under way shows as sending.
        if (AgoraMsgMgr::instance()->resendChannelMsg(m_msgId))
            enterSending();
        else
            enterFailed();
        qInfo("sendMessageState:%d", m_sendState);
        // The release is consumed so the label does no further handling of it; in any other state,
        // clicks fall through to the base.
        return true;
    }
    return WidgetMessageItemBase::eventFilter(watched, event);
}
