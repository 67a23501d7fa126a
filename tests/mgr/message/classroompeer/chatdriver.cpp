/*
 * Drives a classroom page's chat panel from text commands and reports what its bubbles show. The
 * constructor builds a fixed roster of one teacher and two students, adds the given uid as a guest
 * if it is not among them, and marks that uid as the current user. It then creates and shows the
 * panel and keeps its text edit and message list. run splits each command line at its first space
 * and acts through the panel's own widgets with synthetic key and mouse events, so the panel's
 * handlers run as they would for a user. Every result goes out through the emitLine callback.
 */
#include "chatdriver.h"

#include "mgr/http/httpmgr.h"
#include "mgr/singleton.h"
#include "utility/widget/filedialogs.h"
#include "widget/classwidget.h"
#include "widget/chatmessagelist.h"
#include "widget/widgetmessage.h"
#include "widget/widgetmessageitemleft.h"
#include "widget/widgetmessageitemright.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>

#include <chrono>

namespace {

// The text a bubble shows; empty for a picture.
QString messageOf(QWidget *bubble)
{
    auto *label = bubble ? bubble->findChild<QLabel *>(QStringLiteral("labelMessage")) : nullptr;
    return label ? label->text() : QString();
}

} // namespace

ChatDriver::ChatDriver(ClassWidget *page, const QString &uid, const QString &classId,
                       std::function<void(const QString &)> emitLine)
    : m_emitLine(std::move(emitLine))
{
    Singleton<HttpMgr>::instance()->init();
    const struct
    {
        const char *uid;
        const char *name;
        int type;
    } people[] = { { "30001", "Ms. Green", 2 }, { "20001", "Sam", 1 }, { "20002", "Lily", 1 } };
    for (const auto &person : people) {
        UserInfo info;
        info.uid = QLatin1String(person.uid);
        info.userName = QString::fromUtf8(person.name);
        info.userType = person.type;
        m_roster.addUser(info);
    }
    // Index 0 is the first entry of people, the only one with type 2. A guest is appended after
    // the three fixed users, so this index stays valid.
    m_roster.setTeacherIdx(0);
    if (!m_roster.isUserExist(uid)) {
        UserInfo me;
        me.uid = uid;
        me.userName = QStringLiteral("Guest ") + uid;
        me.userType = 1;
        m_roster.addUser(me);
    }
    // The search runs after the possible append. A guest uid therefore gets index 3, and a known
    // uid such as "20002" gets index 2.
    for (int i = 0; i < m_roster.getUserCount(); ++i) {
        if (m_roster.getUserInfoByIdx(i).uid == uid)
            m_roster.setCurUserIdx(i);
    }
    m_panel = new WidgetMessage(page);
    m_panel->setChannelAndUser(classId, &m_roster);
    m_panel->show();
    m_edit = m_panel->findChild<QTextEdit *>(QStringLiteral("textEdit"));
    m_list = m_panel->findChild<ChatMessageList *>(QStringLiteral("listWidget"));
}

ChatDriver::~ChatDriver()
{
    // Clears the handler that "pics" installs, so the captured file list does not outlive this
    // driver.
    FileDialogs::setOpenHandler({});
}

void ChatDriver::run(const QString &line)
{
    // section(' ', 0, 0) is the text before the first space, and section(' ', 1) is everything
    // after it, inner spaces kept. For example, "type hello world" gives the command "type" and
    // rest "hello world". A line with no space leaves rest empty.
    const QString command = line.section(QLatin1Char(' '), 0, 0);
    const QString rest = line.section(QLatin1Char(' '), 1);
    QTextEdit *edit = m_edit;
    if (command == QLatin1String("type")) {
        edit->setPlainText(rest);
    } else if (command == QLatin1String("key")) {
        // Only "ctrlenter" adds the Control modifier. Any other argument, "enter" included, sends
        // a plain Return.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return,
                        rest == QLatin1String("ctrlenter") ? Qt::ControlModifier : Qt::NoModifier);
        QApplication::sendEvent(edit, &press);
    } else if (command == QLatin1String("mode")) {
        // Any argument other than "ctrl" clicks the Enter button.
        m_panel->findChild<QRadioButton *>(rest == QLatin1String("ctrl") ? QStringLiteral("radioButtonCtrlEnter")
                                                                          : QStringLiteral("radioButtonEnter"))
            ->click();
    } else if (command == QLatin1String("pics")) {
        // SkipEmptyParts drops empty names, so "a.png||b.png" yields two files. The list is
        // captured by value.
        const QStringList files = rest.split(QLatin1Char('|'), Qt::SkipEmptyParts);
        FileDialogs::setOpenHandler([files](const FileDialogs::Request &) { return files; });
        m_panel->findChild<QPushButton *>(QStringLiteral("btnPic"))->click();
    } else if (command == QLatin1String("stamp")) {
        // The text is the wall-clock time of the key press that sends it.
        edit->setPlainText(QString::number(std::chrono::duration_cast<std::chrono::microseconds>(
                                               std::chrono::system_clock::now().time_since_epoch())
                                               .count()));
        // The text is set just before the key press, so the stamp and the send are microseconds
        // apart.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(edit, &press);
    } else if (command == QLatin1String("click")) {
        ChatMessageList *list = m_list;
        QWidget *bubble = list->bubbleAt(rest.toInt());
        // A row out of range, or a bubble without a labelSendState child, does nothing and emits
        // no line.
        if (QLabel *state = bubble ? bubble->findChild<QLabel *>(QStringLiteral("labelSendState")) : nullptr) {
            // Only a release is sent. It is a left button inside the label at (5,5), with no
            // buttons still held.
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(state, &release);
        }
    } else if (command == QLatin1String("state")) {
        report();
    } else if (command == QLatin1String("clear")) {
        ChatMessageList *list = m_list;
        // Removes rows from the front until none are left.
        while (list->count() > 0)
            list->removeFirst();
        m_emitLine(QStringLiteral("cleared"));
    } else if (command == QLatin1String("count")) {
        // "count <bubbles> <pictures shown from their downloaded file>",
        // with a prefix only of the bubbles whose text starts with it
        ChatMessageList *list = m_list;
        int bubbles = 0;
        int pictures = 0;
        for (int row = 0; row < list->count(); ++row) {
            // With no prefix every bubble counts. With "flood", only bubbles whose text starts
            // with "flood" count.
            if (!rest.isEmpty() && !messageOf(list->bubbleAt(row)).startsWith(rest))
                continue;
            ++bubbles;
            auto *left = qobject_cast<WidgetMessageItemLeft *>(list->bubbleAt(row));
            // The bool adds 0 or 1. Only left bubbles whose source is not empty and does not start
            // with "http" count as pictures. Right bubbles never do.
            pictures += left && !left->pictureSource().isEmpty() && !left->pictureSource().startsWith(QLatin1String("http"));
        }
        m_emitLine(QStringLiteral("count %1 %2").arg(bubbles).arg(pictures));
    } else if (command == QLatin1String("last")) {
        // "last <the newest bubble's text>", with a prefix of the newest
        // whose text starts with it
        QString newest;
        // Walks from the newest row back and stops at the first match. If nothing matches, "last "
        // is emitted with nothing after it.
        for (int row = m_list->count() - 1; row >= 0; --row) {
            const QString text = messageOf(m_list->bubbleAt(row));
            if (text.startsWith(rest)) {
                newest = text.left(64);
                break;
            }
        }
        m_emitLine(QStringLiteral("last ") + newest);
    } else {
        // The whole line is echoed, so the caller can see which input was rejected.
        m_emitLine(QStringLiteral("error unknown chat command: ") + line);
    }
}

void ChatDriver::report()
{
    ChatMessageList *list = m_list;
    for (int row = 0; row < list->count(); ++row) {
        QWidget *widget = list->bubbleAt(row);
        const auto text = [widget](const char *name) {
            auto *label = widget->findChild<QLabel *>(QLatin1String(name));
            // A missing label gives an empty string, so every bubble line has all four keys.
            return label ? label->text() : QString();
        };
        QJsonObject bubble { { "row", row },
                             { "name", text("labelName") },
                             { "time", text("labelTime") },
                             { "text", text("labelMessage") } };
        // Only left and right bubbles get "side" and "source". Only right bubbles also get
        // "state".
        if (auto *left = qobject_cast<WidgetMessageItemLeft *>(widget)) {
            bubble.insert(QStringLiteral("side"), QStringLiteral("left"));
            bubble.insert(QStringLiteral("source"), left->pictureSource());
        } else if (auto *right = qobject_cast<WidgetMessageItemRight *>(widget)) {
            bubble.insert(QStringLiteral("side"), QStringLiteral("right"));
            bubble.insert(QStringLiteral("source"), right->pictureSource());
            bubble.insert(QStringLiteral("state"), right->sendState());
        }
        m_emitLine(QStringLiteral("bubble ") + QString::fromUtf8(QJsonDocument(bubble).toJson(QJsonDocument::Compact)));
    }
    // The count comes after every bubble line, which marks the end of the report.
    m_emitLine(QStringLiteral("bubbles %1").arg(list->count()));
}
