/*
 * The student login window. It fills its form from the saved login, checks the input, sends the
 * request that requestLogin builds, and follows the reply through the start, success, failure and
 * abort slots. While a request runs, the form is swapped for a waiting page whose text gains dots
 * on a timer. A success saves the login and starts the session, and once the RTC engine reports it
 * is initialised, the course window opens and this window closes. m_reply holds the request in
 * flight: each press replaces it, and the cancel button aborts it.
 */
#include "baseloginwidget.h"
#include "widget/ui_studentloginwidget.h"

#include "biz/im/agora/videosdk.h"
#include "biz/login/logininfo.h"
#include "biz/login/loginsession.h"
#include "mgr/apprestart.h"
#include "mgr/http/apireply.h"
#include "mgr/singleton.h"
#include "rolepolicy.h"
#include "utility/actionlog.h"
#include "utility/downloadutil.h"
#include "utility/durations.h"
#include "utility/possibleidutil.h"
#include "widget/netlinksetting.h"
#include "widget/rolewindows.h"

#include <QEventLoop>
#include <QTimer>

namespace {

// Milliseconds between two steps of the waiting text's dots. The value goes through Durations::ms
// when the timer starts.
const int kLoadingTimerInterval = 800;
// The dot count grows by one per tick and goes back to zero once it reaches this. With 3, the text
// shows one, two, three, then one dot again.
const int kMaxDots = 3;
// The HTTP layer reports a request that ran out of time with this code.
const int kTimeoutCode = 4;
// Width of the window's frame line; the error line stays inside it.
const int kWindowBorder = 1;

} // namespace

// The error line's rectangle is taken as the designer laid it out. setErrorText starts from it on
// every call, so a line widened for a long message shrinks back for a short one.
baseloginwidget::baseloginwidget(QWidget *parent)
    : BaseMainWidget(parent)
    , ui(new Ui::studentloginwidget)
{
    ui->setupUi(this);
    m_errorLineGeometry = ui->labelErrorMsg->geometry();
}

baseloginwidget::~baseloginwidget()
{
    qInfo("network reply:baseloginwidget dies");
    delete ui;
}

// Hides the error line and the waiting page. The m_loadingTimer guard makes only the first call
// create the timer and wire the edits, so calling this again never connects a signal twice, which
// would run one Return press as two logins.
void baseloginwidget::initUi()
{
    ui->labelErrorMsg->hide();
    ui->widgetLoading->hide();

    if (!m_loadingTimer) {
        m_loadingTimer = new QTimer(this);
        connect(m_loadingTimer, &QTimer::timeout, this, &baseloginwidget::onLoadingTimerTimeout);
        connect(ui->editMobile, &QLineEdit::textChanged, this, &baseloginwidget::slot_textChanged_editMobile);
        connect(ui->editPassword, &QLineEdit::textChanged, this, &baseloginwidget::slot_textChanged_editPassword);
        // Return in either field takes the button's path, so the enabled check and checkInput
        // apply to it as well.
        connect(ui->editMobile, &QLineEdit::returnPressed, this, &baseloginwidget::slot_edit_returnPressed);
        connect(ui->editPassword, &QLineEdit::returnPressed, this, &baseloginwidget::slot_edit_returnPressed);
    }
    updateLoginButton();
}

// An empty result lets the login go on. Any other text is shown on the error line and stops the
// press. The rules are the student role policy's.
QString baseloginwidget::checkInput(const QString &user, const QString &password)
{
    return RolePolicy::student().loginErrors.inputError(user, password);
}

void baseloginwidget::jumpToMainWidget()
{
    qInfo("jumpToMainWidget");
    RoleWindows::of(ClientRoleStudent).showCourseWidget();
}

// Returns the text it shows so that the failure log records the same words the user saw.
QString baseloginwidget::showLoginError(int code)
{
    const QString text = RolePolicy::student().loginErrors.failureText(code);
    setErrorText(text);
    return text;
}

// readLoginInfo reads this flag when it decides whether to log in on its own, so set it before
// that call.
void baseloginwidget::setShouldAutoLogin(bool value)
{
    qInfo("autologin：setShouldAutoLogin value:%d", value ? 1 : 0);
    m_shouldAutoLogin = value;
}

bool baseloginwidget::shouldAutoLogin() const
{
    return m_shouldAutoLogin;
}

// When no login is saved, nothing changes. Otherwise the form is filled and may then be submitted:
// when both this widget's flag and the saved auto-login are set, or when the app restarts into a
// class. The press still passes the button's enabled check, which follows the user name only once
// initUi has connected textChanged.
void baseloginwidget::readLoginInfo()
{
    qInfo("readLoginInfo");
    LoginInfo info;
    if (!LoginSession::readSavedLogin(info))
        return;

    ui->editMobile->setText(info.username);
    if (info.shouldRememberPassword == 1)
        ui->chkRememberPassword->setChecked(true);
    // Checking auto-login also checks remember-password through on_chkAutoLogin_stateChanged, even
    // when that was saved unset. The password below still follows only the saved remember flag.
    if (info.shouldAutoLogin == 1)
        ui->chkAutoLogin->setChecked(true);
    if (info.shouldRememberPassword == 1)
        ui->editPassword->setText(info.password);

    // No saved picture (always so for a teacher): the default one stays.
    if (!info.avatarUrl.isEmpty()) {
        // The same picture goes into the form's avatar and into the one on the waiting page.
        DownloadUtil::downloadImage(this, info.avatarUrl, ui->labelAvatar,
                                    QStringLiteral("QLabel#labelAvatar"), true, QString(), QString());
        DownloadUtil::downloadImage(this, info.avatarUrl, ui->labelAvatarLoading,
                                    QStringLiteral("QLabel"), true, QString(), QString());
    }

    if (m_shouldAutoLogin && info.shouldAutoLogin != 0) {
        qInfo("autologin:reason:really autologin");
        on_btnLogin_clicked();
    } else if (Singleton<AppRestart>::instance()->isAppRestart()) {
        qInfo("autologin:reason:restart into a class");
        on_btnLogin_clicked();
    }
}

// Saves the trimmed name and password, the same values the request used, together with the
// auto-login box.
void baseloginwidget::writeLoginInfo()
{
    qInfo("writeLoginInfo");
    LoginSession::saveLogin(ui->editMobile->text().trimmed(), ui->editPassword->text().trimmed(),
                            ui->chkAutoLogin->checkState() == Qt::Checked);
}

// The waiting page's base text. Each tick rebuilds the label from it, so a change shows at the
// next tick.
void baseloginwidget::setLoadingText(const QString &text)
{
    m_loadingText = text;
}

QString baseloginwidget::loadingText() const
{
    return m_loadingText;
}

// An empty text hides the line and leaves the geometry logic to run on nothing.
void baseloginwidget::setErrorText(const QString &text)
{
    QLabel *label = ui->labelErrorMsg;
    label->setVisible(!text.isEmpty());
    label->setText(text);

    // Network error names make some texts longer than the line: it then
    // grows to the right up to the window's border, then to the left.
    label->ensurePolished();
    const int needed = label->sizeHint().width();
    QRect line = m_errorLineGeometry;
    // Take a line at left 40, 200 wide, in a 300-wide window. A text needing 230 gives right =
    // min(270, 299) = 270 and left = 40, so the line grows only rightward. A text needing 320
    // gives right = 299 and left = max(1, -21) = 1, so the line spans the window inside the
    // border, 22 pixels short.
    if (needed > line.width()) {
        const int right = qMin(line.left() + needed, width() - kWindowBorder);
        line.setLeft(qMax(kWindowBorder, right - needed));
        line.setRight(right - 1);
    }
    label->setGeometry(line);
}

// The button is enabled exactly when the trimmed user name is non-empty, with a background for
// each case. The password plays no part here, only in checkInput.
void baseloginwidget::updateLoginButton()
{
    if (!ui->editMobile->text().trimmed().isEmpty()) {
        m_styleSheetUtil.changeStyle(ui->btnLogin, QStringLiteral("QPushButton"),
                                     QStringLiteral("background-color:#f06450;"));
        ui->btnLogin->setEnabled(true);
    } else {
        m_styleSheetUtil.changeStyle(ui->btnLogin, QStringLiteral("QPushButton"),
                                     QStringLiteral("background-color:#DCD2D2;"));
        ui->btnLogin->setEnabled(false);
    }
}

void baseloginwidget::on_btnLogin_clicked()
{
    qInfo("autologin:on_btnLogin_clicked");
    // Auto-login and Return reach here as well, so this check stops them while the name is empty.
    if (!ui->btnLogin->isEnabled()) {
        qInfo("btnLogin is disabled");
        return;
    }

    const QString user = ui->editMobile->text().trimmed();
    const QString password = ui->editPassword->text().trimmed();
    const QString error = checkInput(user, password);
    if (!error.isEmpty()) {
        qCritical("checkInput failed.errorMsg:%s", qUtf8Printable(error));
        setErrorText(error);
        return;
    }

    // Recorded before the request is made, so it is set even when the login then fails.
    PossibleIdUtil::setPossibleId(user);

    // A press before the previous request has shown the waiting page would
    // otherwise leave two requests answering into this window (two course
    // windows on success); the older one is dropped without a signal.
    if (m_reply) {
        m_reply->disconnect(this);
        delete m_reply;
        m_reply = nullptr;
    }
    // When requestLogin gives no reply, m_reply stays null and no slot runs; the form stays as it
    // is.
    m_reply = requestLogin(user, password);

    ActionLog::instance()->NormalInfo(QStringLiteral("user_login"), QStringLiteral("{username:%1}").arg(user));

    if (!m_reply) {
        qCritical("requestLogin returned no reply");
        return;
    }
    // The role parses the answer's text itself (parseLoginResult).
    bindApiReply<void>(m_reply, this)
        .onStart(&baseloginwidget::slot_onWebLoginStart)
        .onFinish(&baseloginwidget::slot_onWebLoginFinish)
        .onSuccess(&baseloginwidget::slot_onWebLoginSuccess)
        .onFailure(&baseloginwidget::slot_onWebLoginFailure)
        .onAbort(&baseloginwidget::slot_onWebLoginAbort);
}

void baseloginwidget::slot_edit_returnPressed()
{
    qInfo("autologin:reason：slot_edit_returnPressed");
    on_btnLogin_clicked();
}

// Swaps the form for the waiting page and starts the dots. onLoginFinished undoes all three steps.
void baseloginwidget::slot_onWebLoginStart()
{
    qDebug("slot_onWebLoginStart");
    ActionLog::instance()->NormalInfo(QStringLiteral("login_start"), QStringLiteral("{slot_onWebLoginStart}"));
    ui->widget->hide();
    ui->widgetLoading->show();
    // m_dotCount is not reset here, so a second login continues the dot cycle where the last one
    // stopped.
    m_loadingTimer->start(Durations::ms(kLoadingTimerInterval));
}

void baseloginwidget::onLoadingTimerTimeout()
{
    // Only the animation: a request that runs out of time is recorded once,
    // when the HTTP layer reports the time-out (slot_onWebLoginFailure).
    ++m_dotCount;
    ui->labelLoading->setText(m_loadingText + QString(m_dotCount, QLatin1Char('.')));
    if (m_dotCount >= kMaxDots)
        m_dotCount = 0;
}

// On success this runs only once the engine is ready, just before the window closes.
void baseloginwidget::onLoginFinished()
{
    qInfo("onLoginFinished");
    ui->widget->show();
    ui->widgetLoading->hide();
    m_loadingTimer->stop();
}

// When parseLoginResult rejects the text, the answer is treated as a failure with
// UNREAD_ERROR_CODE and no message: the user sees that code's text and the form comes back.
void baseloginwidget::slot_onWebLoginSuccess(QString response)
{
    qDebug("slot_onWebLoginSuccess, response:%s", qUtf8Printable(response));
    if (!parseLoginResult(response)) {
        qCritical("onWebLoginSuccess failed");
        BaseEntity entity;
        entity.errorCode = BaseEntity::UNREAD_ERROR_CODE;
        entity.errorMsg = QString();
        slot_onWebLoginFailure(entity);
        return;
    }

    // The session starts before the login is saved and announced.
    LoginSession::startSession();
    writeLoginInfo();
    LoginSession::announceLogin();
    // The announcement has the RTC engine made in the background; the
    // course window follows once it is (it asks the engine for devices),
    // on a turn of its own.
    VideoSDK::instance()->whenInitialised(this, [this] {
        onLoginFinished();
        jumpToMainWidget();
        // Closed last, when the course window is already showing.
        close();
    });
}

void baseloginwidget::slot_onWebLoginFailure(BaseEntity baseEntity)
{
    qDebug("slot_onWebLoginFailure, error:%s", qUtf8Printable(baseEntity.toString()));
    // A time-out, meaning code kTimeoutCode with the text "failed", gets an extra log entry of its
    // own before the general failure entry below.
    if (baseEntity.errorCode == kTimeoutCode && baseEntity.errorMsg == QLatin1String("failed")) {
        ActionLog::instance()->ErrorInfo(QStringLiteral("user_login_failure"),
                                         QStringLiteral("type:2, code:-999, errMsg:login timeout"));
    }
    const QString text = showLoginError(baseEntity.errorCode);
    ActionLog::instance()->ErrorInfo(QStringLiteral("user_login_failure"),
                                     QStringLiteral("type:2, code:%1, errMsg:%2").arg(baseEntity.errorCode).arg(text));
    onLoginFinished();
}

// Only logs; the end states are handled in the success, failure and abort slots.
void baseloginwidget::slot_onWebLoginFinish()
{
    qDebug("slot_onWebLoginFinish");
}

// Reached after the cancel button aborts m_reply. The form comes back, and the error line is left
// as it was.
void baseloginwidget::slot_onWebLoginAbort()
{
    qInfo("slot_onWebLoginAbort");
    onLoginFinished();
}

// The text colour depends on whether the field is empty, and the button follows the name.
void baseloginwidget::slot_textChanged_editMobile(QString text)
{
    m_styleSheetUtil.changeStyle(ui->editMobile, QStringLiteral("QLineEdit#editMobile"),
                                 text.isEmpty() ? QStringLiteral("color:#000000;") : QStringLiteral("color:#2f3244;"));
    updateLoginButton();
}

// Only the field's look changes; the button depends on the name alone.
void baseloginwidget::slot_textChanged_editPassword(QString text)
{
    m_styleSheetUtil.changeStyle(ui->editPassword, QStringLiteral("QLineEdit#editPassword"),
                                 text.isEmpty() ? QStringLiteral("color:#000000;font-size:12px;")
                                                : QStringLiteral("color:#2f3244;font-size:8px;"));
}

void baseloginwidget::on_closePushButton_clicked()
{
    qInfo("login window close btn clicked");
    close();
}

void baseloginwidget::on_closePushButtonLoading_clicked()
{
    qInfo("login window close btn clicked");
    close();
}

// Together with the slot below, this keeps auto-login only alongside remember-password: checking
// auto-login checks the other, and unchecking remember-password unchecks auto-login.
void baseloginwidget::on_chkAutoLogin_stateChanged(int state)
{
    if (state == Qt::Checked)
        ui->chkRememberPassword->setChecked(true);
}

void baseloginwidget::on_chkRememberPassword_stateChanged(int state)
{
    if (state == Qt::Unchecked)
        ui->chkAutoLogin->setChecked(false);
}

// Logs the cancel as a login failure, then aborts m_reply if there is one. m_reply is not cleared
// here, so the next press deletes it before making its new request.
void baseloginwidget::on_btnCancelLogin_clicked()
{
    ActionLog::instance()->ClickInfo(QStringLiteral("login_cancel"), QStringLiteral("{on_btnCancelLogin_clicked}"));
    qInfo("on_btnCancelLogin_clicked");
    ActionLog::instance()->ErrorInfo(QStringLiteral("user_login_failure"),
                                     QStringLiteral("type:1, code:-999, errMsg:%1").arg(QStringLiteral("user cancel login.")));
    if (m_reply)
        m_reply->abort();
}

void baseloginwidget::on_btnForgot_clicked()
{
    forgotPassword();
}

// Shows the network dialog modally and blocks in a local event loop until the dialog emits
// signal_close. The dialog lives in this stack frame and is destroyed when the loop returns. The
// single-shot runs the first signal-strength update from the event loop after show.
void baseloginwidget::on_settingNetLink_clicked()
{
    NetLinkSetting dialog(nullptr);
    dialog.setAttribute(Qt::WA_ShowModal);
    dialog.show();
    QTimer::singleShot(2, &dialog, &NetLinkSetting::slot_updateNetSignalStrength);
    QEventLoop loop;
    connect(&dialog, &BaseMainWidget::signal_close, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::DialogExec);
}

void baseloginwidget::on_pushButtonHelp_clicked()
{
    goToHelpCenter();
}
