/*
 * The class page's chat panel sends texts and pictures through the message singleton and shows
 * sent and received messages as bubbles in a capped list. Every bubble passes through queueBubble.
 * An own bubble is built at once when nothing waits; otherwise bubbles wait in m_pending, and a
 * zero-interval single-shot timer builds them in time-boxed batches. A picture is uploaded first,
 * and the URL in the upload's answer is what gets sent. setChannelAndUser supplies the class id
 * and the roster used for names and head pictures; until it is called, defaults stand in.
 */
#include "widgetmessage.h"
#include "ui_widgetmessage.h"

#include "biz/httpapi/chatpicurlinfo.h"
#include "biz/httpapi/studentapis.h"
#include "mgr/globalcurrentuser.h"
#include "mgr/http/entitynetworkreplyholder.h"
#include "mgr/http/httpentity.h"
#include "mgr/message/sendandreceivemsg.h"
#include "mgr/singleton.h"
#include "utility/downloadutil.h"
#include "utility/stringutility.h"
#include "utility/translatelanguage.h"
#include "utility/userinfo.h"
#include "utility/widget/filedialogs.h"
#include "utility/widget/widgetscreen.h"
#include "widget/classwidget.h"
#include "widget/widgetmessageitemleft.h"
#include "widget/widgetmessageitemright.h"

#include <QElapsedTimer>
#include <QFont>
#include <QFontMetrics>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>

namespace {

// Each upload carries the file it sends, so its answer pairs with it.
const char kUploadPathProperty[] = "chatPicFilePath";

} // namespace

WidgetMessage::WidgetMessage(ClassWidget *parent)
    : QWidget(parent)
    , ui(new Ui::WidgetMessage)
{
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    ui->reminderWidget->hide();
    ui->widgetHortcut->hide();
    // Focus and key events of these three widgets reach eventFilter, which drives the collapse,
    // the expand and the Enter handling.
    ui->reminderLineEdit->installEventFilter(this);
    ui->textEdit->installEventFilter(this);
    ui->listWidget->installEventFilter(this);
    // Every bubble is made in the list's content and styled by its sheet.
    ui->listWidget->setBubbleStyleSheet(WidgetMessageItemBase::bubbleStyleSheet());
    // The bubbles' fonts are looked up (and their fallbacks found) on first
    // use: with the panel, not on the first bubble of a flood.
    for (const int pixels : { 12, 14 }) {
        QFont font(QStringLiteral("\u5fae\u8f6f\u96c5\u9ed1"));
        font.setPixelSize(pixels);
        // The measured width is thrown away; only the font lookup this call triggers matters.
        QFontMetrics(font).horizontalAdvance(QStringLiteral("0x"));
    }
    connect(ui->btnSend, &QPushButton::clicked, this, &WidgetMessage::slot_send);
    connect(ui->radioButtonCtrlEnter, &QRadioButton::clicked, this, &WidgetMessage::slot_RadioCtrlEnterClickFruits);
    connect(ui->radioButtonEnter, &QRadioButton::clicked, this, &WidgetMessage::slot_RadioEnterClickFruits);
    SendAndReceiveMsg *messages = SendAndReceiveMsg::instance();
    connect(messages, &SendAndReceiveMsg::signal_receiveTextMsg, this, &WidgetMessage::slot_receiveTextMsg);
    connect(messages, &SendAndReceiveMsg::signal_receiveImageMsg, this, &WidgetMessage::slot_receiveImageMsg);
    // A zero-interval single-shot timer runs buildPendingBubbles once the events already waiting
    // have been handled, not inside the call that queued the bubble.
    m_buildTimer.setSingleShot(true);
    m_buildTimer.setInterval(0);
    connect(&m_buildTimer, &QTimer::timeout, this, &WidgetMessage::buildPendingBubbles);
}

WidgetMessage::~WidgetMessage()
{
    delete ui;
}

// Both values are read again on each send and receive, so a later call takes effect for the next
// message.
void WidgetMessage::setChannelAndUser(QString channelId, UserList *roster)
{
    m_channelId = channelId;
    m_roster = roster;
}

// Supervision hides the input for good: m_supervision also makes slot_messageWidgetHide do
// nothing, so the reminder line never comes back.
void WidgetMessage::supervisionWidgetMessage()
{
    qInfo("SupervisionClassWidget WidgetMessage hide key");
    m_supervision = true;
    ui->reminderWidget->hide();
    ui->inputMessageWidget->hide();
}

// Before the class page hands over the roster the panel still works: the
// signed-in user sends without a nickname, and others' messages show
// without the roster's names and pictures.
UserInfo WidgetMessage::currentUser() const
{
    return m_roster ? m_roster->getCurUser() : UserInfo();
}

QString WidgetMessage::senderUid() const
{
    const QString uid = currentUser().uid;
    // Falls back to the globally signed-in uid when the roster has none, for example before the
    // roster is set.
    return uid.isEmpty() ? Singleton<GlobalCurrentUser>::instance()->getUid() : uid;
}

UserInfo WidgetMessage::participant(const QString &uid) const
{
    // Without a roster, the default UserInfo is returned, with an empty name and picture.
    UserInfo info;
    if (m_roster)
        m_roster->getUserInfoByUid(uid, info);
    return info;
}

QString WidgetMessage::sendTextMsg(const TextMessage &message)
{
    const QString sender = senderUid();
    // The returned id becomes the own bubble's nameOrMsgId.
    const QString msgId = SendAndReceiveMsg::instance()->sendMsg(message, IM_Text, sender);
    qInfo().noquote() << "sendTextMsg uid:" + sender + " text:" + StringUtility::cutForLog(message.content);
    return msgId;
}

QString WidgetMessage::sendImageMsg(const ImageMessage &message)
{
    const QString sender = senderUid();
    const QString msgId = SendAndReceiveMsg::instance()->sendMsg(message, IM_Picture, sender);
    qInfo().noquote() << "sendImageMsg uid:" + sender + " url:" + message.url;
    return msgId;
}

void WidgetMessage::appendBubble(WidgetMessageItemBase *bubble)
{
    ui->listWidget->appendBubble(bubble);
    // After each append, the oldest bubbles are removed until the list is back at kMaxBubbles, and
    // then the newest is scrolled into view.
    while (ui->listWidget->count() > kMaxBubbles)
        ui->listWidget->removeFirst();
    ui->listWidget->scrollToBottom();
}

void WidgetMessage::queueBubble(PendingBubble bubble)
{
    // The own bubble shows at once when nothing waits before it.
    if (bubble.own && m_pending.isEmpty()) {
        // If bubbles are already waiting, an own bubble queues behind them so the list keeps
        // arrival order.
        buildBubble(bubble);
        return;
    }
    // Only the text a bubble shows is kept while it waits.
    if (bubble.type == IM_Text)
        bubble.content = WidgetMessageItemBase::shownText(bubble.content, WidgetMessageItemBase::kMaxShownTextChars + 1);
    m_pending.enqueue(std::move(bubble));
    // Bubbles beyond the panel's cap would be taken away as soon as shown.
    while (m_pending.size() > kMaxBubbles)
        m_pending.dequeue();
    // Starting the timer only when it is idle means a flood of arrivals schedules a single build
    // turn, not one per message.
    if (!m_buildTimer.isActive())
        m_buildTimer.start();
}

void WidgetMessage::buildBubble(const PendingBubble &pending)
{
    // Own messages get the right-side bubble and others the left. nameOrMsgId holds the message id
    // for own bubbles and the sender's name for others.
    if (pending.own) {
        auto *bubble = new WidgetMessageItemRight(ui->listWidget->bubbleParent());
        bubble->bindData(pending.content, pending.type, pending.headUrl, pending.nameOrMsgId);
        appendBubble(bubble);
    } else {
        auto *bubble = new WidgetMessageItemLeft(ui->listWidget->bubbleParent());
        bubble->bindData(pending.content, pending.type, pending.headUrl, pending.nameOrMsgId);
        appendBubble(bubble);
    }
}

void WidgetMessage::buildPendingBubbles()
{
    QElapsedTimer spent;
    spent.start();
    // elapsed() is 0 on the first check, so each turn builds at least one bubble given a positive
    // kBuildBudgetMs. Whatever is left goes to a new timer turn.
    while (!m_pending.isEmpty() && spent.elapsed() < kBuildBudgetMs)
        buildBubble(m_pending.dequeue());
    // The rest in a later turn, after whatever else waits for the thread.
    if (!m_pending.isEmpty())
        m_buildTimer.start();
}

void WidgetMessage::slot_send()
{
    // Focus returns to the text box even when there is nothing to send.
    ui->textEdit->setFocus();
    const QString text = ui->textEdit->toPlainText();
    if (text.isEmpty())
        return;
    const UserInfo me = currentUser();
    TextMessage message;
    message.nickname = me.userName;
    message.classid = m_channelId;
    message.content = text;
    // Sent before its bubble is built, so the others do not wait for it;
    // the send's outcome always comes later, from the event loop.
    const QString msgId = sendTextMsg(message);
    // The own bubble shows the full typed text and the roster's head picture. The input is cleared
    // only after the message is sent.
    queueBubble({ true, IM_Text, text, me.pic, msgId });
    ui->textEdit->clear();
    activateWindow();
}

void WidgetMessage::on_btnPic_clicked()
{
    Translatelanguage *texts = Translatelanguage::instance();
    const QStringList files = FileDialogs::getOpenFileNames(this, texts->getText(QStringLiteral("choosepicture")),
                                                            QString(), texts->getText(QStringLiteral("Imagestype")));
    // Each chosen file is uploaded as its own picture message; a cancelled dialog gives an empty
    // list and sends nothing.
    for (const QString &file : files)
        slot_SendImage(file);
}

void WidgetMessage::on_btnCut_clicked()
{
    emit signal_clickCutImage();
}

void WidgetMessage::on_btnLogo_clicked()
{
    emit signal_hideMessageWidget();
}

void WidgetMessage::on_btnMenu_clicked()
{
    // Toggles the menu where Enter or Ctrl+Enter is chosen as the send key.
    ui->widgetHortcut->setVisible(!ui->widgetHortcut->isVisible());
}

void WidgetMessage::slot_cutImage()
{
    QPointer<WidgetScreen> screen = new WidgetScreen(nullptr);
    screen->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    bool ended = false;
    // signal_quit carries the captured file, or an empty one, to slot_SendImage, and also ends the
    // local loop.
    connect(screen, &WidgetScreen::signal_quit, this, &WidgetMessage::slot_SendImage);
    connect(screen, &WidgetScreen::signal_quit, &loop, [&loop, &ended] {
        ended = true;
        loop.quit();
    });
    screen->grabScreen();
    // A tool that could not start has already given its (empty) result.
    if (!ended)
        loop.exec(QEventLoop::DialogExec);
    delete screen;
}

void WidgetMessage::slot_SendImage(QString imageFile)
{
    qInfo("slot_SendImage str:%s", qUtf8Printable(imageFile));
    // Emitted even for an empty path, so a cancelled capture still reports that it has finished.
    emit signal_clickCutImageFinish();
    if (imageFile.isEmpty())
        return;
    EntityNetworkReplyHolder *reply = StudentApis::chatPic(this, imageFile);
    if (!reply)
        return;
    // Several uploads can run at once (one per chosen file), while m_chatPicReply holds only the
    // latest. The property lets each success read back its own file.
    reply->setProperty(kUploadPathProperty, imageFile);
    // Gone once its outcome is reported.
    reply->setAutoDelete(true);
    m_chatPicReply = reply;
    connect(reply, &EntityNetworkReplyHolder::signal_onStart, this, &WidgetMessage::slot_onStart_getChatPicUrl);
    connect(reply, &EntityNetworkReplyHolder::signal_onFinish, this, &WidgetMessage::slot_onFinish_getChatPicUrl);
    connect(reply, &EntityNetworkReplyHolder::signal_onSuccess, this, &WidgetMessage::slot_onSuccess_getChatPicUrl);
    connect(reply, &EntityNetworkReplyHolder::signal_onFailure, this, &WidgetMessage::slot_onFailure_getChatPicUrl);
}

void WidgetMessage::slot_onStart_getChatPicUrl() {}

void WidgetMessage::slot_onFinish_getChatPicUrl() {}

void WidgetMessage::slot_onFailure_getChatPicUrl(BaseEntity entity)
{
    qWarning("chat picture upload failed:%s", qUtf8Printable(entity.toString()));
}

void WidgetMessage::slot_onSuccess_getChatPicUrl(QString response)
{
    qInfo().noquote() << "slot_onSuccess_getChatPicUrl response:" + StringUtility::cutForLog(response);
    const QObject *reply = sender();
    // sender() is the upload's reply. Without it, or without the property, path is empty and
    // nothing is sent.
    const QString path = reply ? reply->property(kUploadPathProperty).toString() : QString();
    HttpEntity<chatPicUrlInfo> answer;
    // An answer without a picture address sends nothing: the others would
    // get a picture message that shows nothing.
    if (path.isEmpty() || !fromJson(response, answer) || !DownloadUtil::isWebAddress(answer.data.url)) {
        qCritical("chat picture answer without a usable url, nothing sent:%s", qUtf8Printable(path));
        return;
    }
    const UserInfo me = currentUser();
    ImageMessage message;
    message.nickname = me.userName;
    message.classid = m_channelId;
    // The last four characters of the local path: "C:/pics/photo.png" gives ".png".
    message.type = path.right(4);
    message.url = answer.data.url;
    const QString msgId = sendImageMsg(message);
    // The own bubble shows the local file, which is not a web address, so the bubble decodes it
    // from disk instead of downloading it.
    queueBubble({ true, IM_Picture, path, me.pic, msgId });
    qInfo("slot_onSuccess_getChatPicUrl url:%s", qUtf8Printable(message.url));
}

void WidgetMessage::slot_receiveTextMsg(ImMsgInfo info, TextMessage textData)
{
    // Empty content is no message (an own empty text is never sent): a
    // missing or mistyped field.
    if (textData.content.isEmpty()) {
        qWarning("text message without content from %s, nothing shown", qUtf8Printable(info.uid));
        return;
    }
    const UserInfo sender = participant(info.uid);
    // The name and head picture come from the roster; a uid the roster lacks shows with empty
    // ones.
    queueBubble({ false, IM_Text, textData.content, sender.pic, sender.userName });
    qInfo().noquote() << "text: " + StringUtility::cutForLog(textData.content, 1024)
                             + "  classId:" + StringUtility::cutForLog(textData.classid, 64);
}

void WidgetMessage::slot_receiveImageMsg(ImMsgInfo info, ImageMessage imageData)
{
    if (imageData.url.isEmpty()) {
        qWarning("picture message without url from %s, nothing shown", qUtf8Printable(info.uid));
        return;
    }
    const UserInfo sender = participant(info.uid);
    // The head picture comes from the roster, but the name comes from the message's own nickname
    // field.
    queueBubble({ false, IM_Picture, imageData.url, sender.pic, imageData.nickname });
    qInfo().noquote() << "imageData.url: " + StringUtility::cutForLog(imageData.url, 2048)
                             + "  classId:" + StringUtility::cutForLog(imageData.classid, 64);
}

void WidgetMessage::slot_messageWidgetHide()
{
    // In supervision the input stays hidden, so the panel never collapses to the reminder line.
    if (m_supervision)
        return;
    // Collapses the panel to the reminder line. Focusing that line again expands the input,
    // through eventFilter.
    ui->reminderWidget->show();
    ui->inputMessageWidget->hide();
    ui->reminderLineEdit->clearFocus();
    qInfo("slot_messageWidgetHide");
}

void WidgetMessage::slot_RadioEnterClickFruits()
{
    m_ctrlEnterSends = false;
    ui->widgetHortcut->hide();
}

void WidgetMessage::slot_RadioCtrlEnterClickFruits()
{
    m_ctrlEnterSends = true;
    ui->widgetHortcut->hide();
}

// Only Return and Enter are handled. When the Ctrl state matches the chosen mode the text is sent;
// otherwise a new paragraph is appended. With Ctrl+Enter chosen, plain Enter gives control false,
// which differs from true, so a line is added. Returning true consumes the key so the text edit
// adds no newline of its own.
bool WidgetMessage::handleTextKey(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    const bool control = event->modifiers() & Qt::ControlModifier;
    if (control == m_ctrlEnterSends)
        slot_send();
    else
        ui->textEdit->append(QString());
    return true;
}

bool WidgetMessage::eventFilter(QObject *watched, QEvent *event)
{
    // Focusing the reminder line expands the full input and moves focus into the text box, so the
    // line itself never keeps focus.
    if (watched == ui->reminderLineEdit && event->type() == QEvent::FocusIn) {
        ui->reminderWidget->hide();
        ui->inputMessageWidget->show();
        ui->textEdit->setFocus();
    } else if (watched == ui->textEdit && event->type() == QEvent::FocusIn) {
        ui->widgetHortcut->hide();
    } else if (watched == ui->textEdit && event->type() == QEvent::KeyPress) {
        if (handleTextKey(static_cast<QKeyEvent *>(event)))
            return true;
    } else if (watched == ui->listWidget && event->type() == QEvent::FocusIn) {
        slot_messageWidgetHide();
        ui->listWidget->clearFocus();
    }
    // Only a handled Enter key is consumed above; all other events reach the watched widgets
    // normally.
    return QWidget::eventFilter(watched, event);
}
