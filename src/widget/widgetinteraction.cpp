/*
 * Helpers shared by the role-specific tool bars. One looks up a colour's image in a palette list,
 * checking the index first. The other switches the chat button's border image between the default
 * and new-message pictures. m_chatIconShown remembers the look last applied, so repeated calls
 * with the same state skip the three style sheet changes.
 */
#include "widgetinteraction.h"

#include "utility/widget/stylesheetutil.h"

#include <QDebug>
#include <QStringList>

WidgetInteraction::WidgetInteraction(QWidget *parent)
    : QWidget(parent)
{
}

QString WidgetInteraction::colorImage(const QStringList &names, int idx)
{
    // For a three-name palette, an index of 3 or -1 only warns and gives an empty string.
    if (idx < 0 || idx >= names.size()) {
        qWarning("colour index %d is not a palette colour; the colour button stays as it is", idx);
        return QString();
    }
    return names.at(idx);
}

void WidgetInteraction::applyChatIcon(QWidget *chatButton, bool hasNewMsg)
{
    // m_chatIconShown starts at -1, which matches neither 0 nor 1, so the first call always
    // applies a look.
    if (m_chatIconShown == int(hasNewMsg))
        return;
    m_chatIconShown = int(hasNewMsg);
    const QString path = hasNewMsg ? QStringLiteral(":/image/class/icon_chat_new_msg.png")
                                   : QStringLiteral(":/image/class/icon_chat_default.png");
    StyleSheetUtil().changeStyle(chatButton, QStringLiteral("QPushButton"), QStringLiteral("border-image"),
                                QStringLiteral("url(%1) 0 0 0 0 repeat").arg(path));
    StyleSheetUtil().changeStyle(chatButton, QStringLiteral("QPushButton:hover"), QStringLiteral("border-image"),
                                QStringLiteral("url(%1) 0 0 0 46 repeat").arg(path));
    StyleSheetUtil().changeStyle(chatButton, QStringLiteral("QPushButton:pressed"), QStringLiteral("border-image"),
                                QStringLiteral("url(%1) 0 0 0 92 repeat").arg(path));
}
