#ifndef SERVICESIGNIN_H
#define SERVICESIGNIN_H

// Signs the fixture student (or teacher) in on the stand-in lesson service
// through the client's own HTTP layer, as the login window does: the
// session cookie it keeps goes with every later call. The service answers
// the class information and key renewals to a signed-in user of the class
// alone. It is set-up, not what a test times: it runs at the real
// durations whatever scale the test has set, so a loaded machine's slow
// answer is not taken for a lost one.

#include "lessonservice.h"
#include "scopedtimescale.h"

#include "biz/httpapi/studentapis.h"
#include "biz/httpapi/teacherapis.h"
#include "mgr/http/entitynetworkreplyholder.h"

#include <QObject>
#include <QSignalSpy>

inline bool signInOnService(bool teacher)
{
    const ScopedTimeScale real(1.0);
    QObject owner;
    EntityNetworkReplyHolder *reply
        = teacher ? TeacherApis::login(&owner, QString::fromLatin1(LessonService::kTeacherEmail),
                                       QString::fromLatin1(LessonService::kTeacherPassword))
                  : StudentApis::login(&owner, QString::fromLatin1(LessonService::kStudentPhone),
                                       QString::fromLatin1(LessonService::kStudentPassword));
    QSignalSpy succeeded(reply, &EntityNetworkReplyHolder::signal_onSuccess);
    QSignalSpy finished(reply, &EntityNetworkReplyHolder::signal_onFinish);
    return finished.wait(10000) && succeeded.count() == 1;
}

#endif // SERVICESIGNIN_H
