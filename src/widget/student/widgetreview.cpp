/*
 * A frameless, translucent dialog for scoring a lesson. Five checkable star buttons are made in
 * code, and an event filter takes every mouse and key event from them, so only a left-button
 * release sets the score. selectScore then checks the stars up to that score. Submit needs a
 * non-zero score and no save in flight, then sends the score and comment for the id that
 * setClassId last stored. Success closes the dialog; failure shows a toast chosen by error code
 * and leaves the dialog open for another submit.
 */
#include "widgetreview.h"
#include "ui_widgetreview.h"

#include "biz/httpapi/studentapis.h"
#include "mgr/http/entitynetworkreplyholder.h"
#include "utility/actionlog.h"
#include "utility/widget/promptmessagewidget.h"
#include "utility/widget/stylesheetutil.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPushButton>

#include <cstdlib>

namespace {

const int kStarCount = 5;
const int kReviewToastSeconds = 2;

} // namespace

WidgetReview::WidgetReview(QWidget *parent)
    : BaseMainWidget(parent)
    , ui(new Ui::WidgetReview)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Tool);
    // The card's rounded corners show what lies behind the window.
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setFixedSize(416, 380);
    initStarts();
}

WidgetReview::~WidgetReview()
{
    delete ui;
}

void WidgetReview::setClassId(const QString &classId)
{
    m_classId = classId;
}

void WidgetReview::initStarts()
{
    qInfo("initStarts");
    StyleSheetUtil style;
    for (int i = 0; i < kStarCount; ++i) {
        auto *star = new QPushButton(this);
        // The buttons are named star1 to star5.
        star->setObjectName(QStringLiteral("star%1").arg(i + 1));
        // The stars are pictures only: a screen reader says which one.
        star->setAccessibleName(tr("Star %1").arg(i + 1));
        star->setFixedSize(22, 21);
        star->setCheckable(true);
        star->setCursor(Qt::PointingHandCursor);
        // Two border images, one for unchecked and one for checked, make each star's look follow
        // its checked state alone.
        style.changeStyle(star, QStringLiteral("QPushButton"), QStringLiteral("border-image"),
                          QStringLiteral("url(:/image/review/review_start_unselected.png)"));
        style.changeStyle(star, QStringLiteral("QPushButton:checked"), QStringLiteral("border-image"),
                          QStringLiteral("url(:/image/review/review_start_seleted.png)"));
        // This widget filters every star, so eventFilter sees each star's events first.
        star->installEventFilter(this);
        ui->layoutStars->addWidget(star);
        m_stars.append(star);
    }
}

bool WidgetReview::eventFilter(QObject *watched, QEvent *event)
{
    // Objects that are not stars, including a failed cast to null, give index -1 and go to the
    // base filter.
    const int index = m_stars.indexOf(qobject_cast<QPushButton *>(watched));
    if (index < 0)
        return BaseMainWidget::eventFilter(watched, event);
    // Only a left release chooses; presses and clicks never reach the
    // button's own toggling, so a star's state is always the score's.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A left press or double click is swallowed; other mouse buttons pass through untouched.
        return static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return false;
        // The star index starts at 0. Releasing on the third star, index 2, gives a score of 3.
        selectScore(index + 1);
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // The space key would toggle a single star by itself.
        return true;
    default:
        return false;
    }
}

void WidgetReview::selectScore(int score)
{
    m_score = score;
    qInfo() << "<ClassReview> select score:" << score;
    // For score 3, stars 0 to 2 are checked and stars 3 and 4 are unchecked. Releasing on the same
    // star again leaves the same pattern.
    for (int i = 0; i < m_stars.size(); ++i)
        m_stars.at(i)->setChecked(i < score);
}

void WidgetReview::on_btnSubmit_clicked()
{
    // selectScore only ever passes 1 to 5, so 0 here means no star has been chosen. The toast
    // lasts 2 seconds.
    if (m_score == 0) {
        showPromptMessage(QStringLiteral("请点击星星进行评分！"), this, kReviewToastSeconds, false);
        return;
    }
    // One review per lesson: a second press while the first is saved would
    // store it twice.
    if (isSaving()) {
        qInfo("<ClassReview> on_btnSubmit_clicked while saving, ignored");
        return;
    }
    const QString comment = ui->textEdit->toPlainText();
    qInfo("<ClassReview> on_btnSubmit_clicked");
    ActionLog::instance()->ClickInfo(QStringLiteral("click_review_submit"),
                                     QStringLiteral("{score:%1,comment:%2}").arg(m_score).arg(comment));
    EntityNetworkReplyHolder *reply = StudentApis::saveComment(this, m_classId, m_score, comment);
    // m_saveReply is held until either result slot clears it, and isSaving checks it.
    m_saveReply = reply;
    connect(reply, &EntityNetworkReplyHolder::signal_onSuccess, this, &WidgetReview::slot_onSuccess_saveComment);
    connect(reply, &EntityNetworkReplyHolder::signal_onFailure, this, &WidgetReview::slot_onFailure_saveComment);
}

void WidgetReview::slot_onSuccess_saveComment(QString response)
{
    m_saveReply.clear();
    qInfo().noquote() << "<ClassReview> slot_onSuccess_saveComment, response:" << response.left(1024);
    close();
}

QString WidgetReview::failureText(int errorCode)
{
    // The sign is dropped, so -7 and 7 give the same text. Codes 7, 8 and 99 get the network text;
    // every other code gets the resubmit text.
    switch (std::abs(errorCode)) {
    case 7:
    case 8:
    case 99:
        return QStringLiteral("网络错误，请检查网络!");
    default:
        return QStringLiteral("评论发送失败，请重新提交！");
    }
}

void WidgetReview::slot_onFailure_saveComment(BaseEntity baseEntity)
{
    m_saveReply.clear();
    qInfo() << "<ClassReview> slot_onFailure_saveComment, errCode:" << baseEntity.errorCode;
    // On failure the dialog stays open, so the user can submit again.
    showPromptMessage(failureText(baseEntity.errorCode), nullptr, kReviewToastSeconds, false);
}

void WidgetReview::on_btnClose_clicked()
{
    qInfo("<ClassReview> on_btnClose_clicked");
    close();
}
