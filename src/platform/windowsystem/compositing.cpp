/*
 * Reports whether translucent pixels show what lies beneath. Off X the answer is always yes. On X
 * it opens a short-lived connection and looks up the compositing-manager selection atom of the
 * default screen without creating it, then reports whether some client owns that selection.
 */
#include "compositing.h"

#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

bool Compositing::showsTranslucentWindows()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    // A connection of our own for one question: Qt's own is not reachable
    // without its private headers.
    int screen = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screen);
    bool running = false;
    if (!xcb_connection_has_error(connection)) {
        // For default screen 0 this gives _NET_WM_CM_S0.
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr);
        if (atom && atom->atom != XCB_ATOM_NONE) {
            xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
                connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
            running = owner && owner->owner != XCB_NONE;
            std::free(owner);
        }
        std::free(atom);
    }
    // xcb_connect returns a connection object even when connecting fails, so it is disconnected on
    // both paths.
    xcb_disconnect(connection);
    return running;
}
