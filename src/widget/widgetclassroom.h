#ifndef WIDGETCLASSROOM_H
#define WIDGETCLASSROOM_H

#include "mgr/message/classroompayloads.h"
#include "mgr/message/controlmessages.h"
#include "mgr/message/immsginfo.h"
#include "utility/widget/basemainwidget.h"
#include "widget/widgetclassmode.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace Ui {
class WidgetClassRoom;
}

class ClassWidget;
class UserList;
class NewcomerBatch;
class NoticeBoxPacer;
class WidgetReview;
class WidgetTitleBar;
struct ClassInfoEntity;

// The one window of a lesson, titled "Classroom", for both roles. It holds
// the title bar and exactly one visible mode page (the class page of the
// role, or the award page), owns the roster, announces the user's entry and
// exit to the class, answers the room-level orders and tears the lesson
// down when it closes.
class WidgetClassRoom : public BaseMainWidget
{
    Q_OBJECT

public:
    // The fixed length of a class, in seconds.
    static constexpr int kClassLengthSecs = 1500;

    explicit WidgetClassRoom(QWidget *parent = nullptr);
    ~WidgetClassRoom() override;

    void startClass(const ClassInfoEntity &info);
    // The class started in this window; empty before.
    QString getClassId() const;
    UserList *getUserList() const;

    ClassWidget *createClassWidget();
    void initUsers(const ClassInfoEntity &info);
    void sendEnterOrLeaveMsg(bool bEnterMsg);
    void addClassMode(WidgetClassMode *mode);
    bool changeModule(WidgetClassMode *mode);
    // The enumerator of the same name hides the type, hence "enum".
    void setModule(enum WidgetClassMode::ClassMode mode);
    void sendSwitchModeMsg(int mode);
    WidgetClassMode *createPrizeModeWidget();

    // The class page and the current page; for the pages and the tests.
    // Asking for them finishes the pages' build.
    ClassWidget *classWidget() const;
    WidgetClassMode *currentMode() const;
    QList<WidgetClassMode *> modes() const;
    // The pages are built, in steps after the window is made; this
    // finishes at once what is left.
    bool isBuilt() const;
    void ensureBuilt() const;
    // then runs once the pages are built (at once if they are; else on a
    // turn after the last step), unless context is gone by then.
    void whenBuilt(QObject *context, std::function<void()> then);
    WidgetReview *reviewWidget() const { return m_review; }

signals:
    // The pages' build has ended.
    void built();
    // The user has confirmed leaving.
    void signal_close(bool bUpdateClass);

public slots:
    void slot_switchMode(int mode);
    void slot_receiveSwitchClassModel(ImMsgInfo info, ClassModelControl protocol);
    void slot_receiveSendSysMsg(ImMsgInfo info, SendSysMsg msg);
    void slot_receiveRefreshApp(ImMsgInfo info, RefreshApp msg);
    void slot_receiveRequestDeivceInfo(ImMsgInfo info, RequestDeivceInfo msg);
    void slot_receiveSwitchDevice(ImMsgInfo info, SwitchDevice msg);
    void slot_receiveSetVideoProfileMsg(ImMsgInfo info, SetVideoProfileMsg msg);
    void slot_videoChannelSomeOneJoined(QString uid);
    // connectionLost: uid's connection went (maybe the class's as a whole)
    // rather than uid leaving.
    void slot_videoChannelSomeOneLeaved(QString uid, bool connectionLost = false);
    void slot_closeWidget();
    void slot_review_closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The class page of the role, not yet built.
    ClassWidget *newClassWidget();
    // The next build step on a later turn of the event loop; the next now.
    void scheduleBuildStep();
    void runBuildStep();
    // Seconds since the class began, by the server's clock.
    qint64 elapsedClassSecs() const;
    // The 5-second notice with its countdown for the service's orders.
    void showServerNotice(const QString &text);
    // The service's notice in a box, when the pacer says so.
    void showNoticeBox(const QString &text);
    static bool isForMe(const QString &uid);
    // What newcomers to the RTC channel are told, once a batch (the roster's
    // newcomers are told the mode each as it joins).
    void greetNewcomers(const QStringList &uids);

    Ui::WidgetClassRoom *ui;
    WidgetTitleBar *m_titleBar = nullptr;
    QString m_classId;
    UserList *m_userList;
    QList<WidgetClassMode *> m_modes;
    WidgetClassMode *m_curMode = nullptr;
    ClassWidget *m_classWidget = nullptr;
    std::vector<std::function<void()>> m_buildSteps;
    size_t m_builtSteps = 0;
    bool m_buildingStep = false;
    WidgetReview *m_review = nullptr;
    int m_localPlayCapability = 1;
    bool m_isCommented = false;
    // The teardown has run; a second close before the deferred delete
    // announces and uploads nothing again.
    bool m_closed = false;
    NoticeBoxPacer *m_noticeBoxes;
    NewcomerBatch *m_newcomers;
};

#endif // WIDGETCLASSROOM_H
